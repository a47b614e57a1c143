"""A hostile FTP server for the listing tests, on 127.0.0.1 and a free port.

It logs anybody in without TLS and answers every LIST with a listing that does not end:
endless entry lines ("lines") or one line that never ends ("line"). Prints its port on the
first line of standard output. After each listing it appends the number of bytes it got
sent before the client hung up to the report file. Bounded: a listing stops after the byte
budget, and the server ends itself after its lifetime.
"""
import argparse
import os
import socket
import threading


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--mode", choices=["lines", "line"], required=True)
    parser.add_argument("--report", required=True)
    parser.add_argument("--budget", type=int, default=256 * 1024 * 1024, help="most bytes sent in one listing")
    parser.add_argument("--lifetime", type=float, default=120.0)
    args = parser.parse_args()

    def endless():
        if args.mode == "line":
            yield b"-rw-r--r--   1 owner  group  12 Jan  1  2020 "
            chunk = b"x" * 65536
            while True:
                yield chunk
        n = 0
        while True:
            lines = []
            for _ in range(1000):
                lines.append(b"-rw-r--r--   1 owner  group  1234 Jan  1  2020 file%09d.txt\r\n" % n)
                n += 1
            yield b"".join(lines)

    def send_listing(data):
        sent = 0
        try:
            for chunk in endless():
                if sent >= args.budget:
                    break
                data.sendall(chunk)
                sent += len(chunk)
        except OSError:
            pass
        with open(args.report, "a") as report:
            report.write("%d\n" % sent)
        return sent

    def session(control):
        control.settimeout(args.lifetime)
        passive = None
        reader = control.makefile("rb")

        def reply(text):
            control.sendall(text.encode() + b"\r\n")

        try:
            reply("220 welcome")
            for raw in reader:
                command = raw.decode("latin-1").strip()
                verb = command.split(" ")[0].upper()
                if verb == "USER":
                    reply("331 password please")
                elif verb == "PASS":
                    reply("230 logged in")
                elif verb == "PWD":
                    reply('257 "/" is the folder')
                elif verb in ("CWD", "TYPE"):
                    reply("250 fine" if verb == "CWD" else "200 fine")
                elif verb in ("EPSV", "PASV"):
                    passive = socket.socket()
                    passive.bind(("127.0.0.1", 0))
                    passive.listen(1)
                    port = passive.getsockname()[1]
                    if verb == "EPSV":
                        reply("229 Entering Extended Passive Mode (|||%d|)" % port)
                    else:
                        reply("227 Entering Passive Mode (127,0,0,1,%d,%d)" % (port // 256, port % 256))
                elif verb in ("LIST", "NLST") and passive is not None:
                    reply("150 here it comes")
                    passive.settimeout(10)
                    data, _ = passive.accept()
                    passive.close()
                    passive = None
                    send_listing(data)
                    data.close()
                    reply("226 that was all")
                elif verb == "QUIT":
                    reply("221 bye")
                    break
                else:
                    reply("502 not here")
        except OSError:
            pass
        finally:
            control.close()

    server = socket.socket()
    server.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    server.bind(("127.0.0.1", 0))
    server.listen(8)
    print(server.getsockname()[1], flush=True)
    threading.Timer(args.lifetime, lambda: os._exit(0)).start()
    while True:
        control, _ = server.accept()
        threading.Thread(target=session, args=(control,), daemon=True).start()


if __name__ == "__main__":
    main()
