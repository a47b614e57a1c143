"""A small FTP server for the upload tests, on 127.0.0.1 and a free port.

Prints the port on the first line of standard output, then serves until it is
killed or its lifetime ends. Every command it receives goes to the command log,
one line each (the password masked).
"""
import argparse
import logging
import os
import sys
import threading
import time

from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.handlers import DTPHandler, FTPHandler, TLS_FTPHandler
from pyftpdlib.servers import FTPServer


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--root", required=True)
    parser.add_argument("--user", default="user")
    parser.add_argument("--password", default="secret")
    parser.add_argument("--log", required=True, help="command log")
    parser.add_argument("--cert", help="certificate and key (PEM): serve with TLS")
    parser.add_argument("--tls-required", action="store_true")
    parser.add_argument("--drop-data-after", type=int, help="close a STOR data connection after this many bytes")
    parser.add_argument("--drop-data-times", type=int, default=-1, help="drop only so many data connections")
    parser.add_argument("--stall-on", help="never answer this command")
    parser.add_argument("--stor-delay", type=float, default=0.0, help="seconds to wait before each STOR")
    parser.add_argument("--lifetime", type=float, default=300.0)
    args = parser.parse_args()

    logging.basicConfig(level=logging.CRITICAL)
    log = open(args.log, "a", encoding="utf-8", buffering=1)

    drops = {"left": args.drop_data_times}

    class CommandDTP(DTPHandler):
        def handle_read(self):
            super().handle_read()
            if (args.drop_data_after is not None and self.receive and drops["left"] != 0
                    and self.tot_bytes_received >= args.drop_data_after):
                drops["left"] -= 1
                self._resp = ("426 Connection closed; transfer aborted.", logging.info)
                self.close()

        handle_read_event = handle_read

    base = TLS_FTPHandler if args.cert else FTPHandler

    class CommandLogHandler(base):
        dtp_handler = CommandDTP
        auth_failed_timeout = 0

        def pre_process_command(self, line, cmd, arg):
            log.write(("PASS ****" if cmd == "PASS" else line) + "\n")
            if args.stall_on and cmd == args.stall_on:
                return
            if cmd == "STOR" and args.stor_delay:
                time.sleep(args.stor_delay)
            return super().pre_process_command(line, cmd, arg)

    if args.cert:
        from OpenSSL import SSL
        context = SSL.Context(SSL.SSLv23_METHOD)
        context.set_options(SSL.OP_NO_SSLv2 | SSL.OP_NO_SSLv3)
        context.use_certificate_chain_file(args.cert)
        context.use_privatekey_file(args.cert)
        # Clients resume the control connection's session on each data connection.
        context.set_session_id(b"bramwick-tests")
        CommandLogHandler.ssl_context = context
        CommandLogHandler.certfile = args.cert
        CommandLogHandler.tls_control_required = args.tls_required
        CommandLogHandler.tls_data_required = args.tls_required
    authorizer = DummyAuthorizer()
    authorizer.add_user(args.user, args.password, args.root, perm="elradfmwMT")
    authorizer.add_anonymous(args.root, perm="elr")
    CommandLogHandler.authorizer = authorizer
    CommandLogHandler.dtp_handler = CommandDTP
    if args.cert:
        # The TLS handler keeps its own data channel class; the drop applies to plain FTP.
        class HandshakeFirstDTP(TLS_FTPHandler.dtp_handler):
            # A client may start the data connection's handshake before it sends the
            # transfer command; the stock channel takes that early input for a hang-up.
            def readable(self):
                if self._ssl_requested and not self._ssl_established:
                    return True
                return super().readable()

        CommandLogHandler.dtp_handler = HandshakeFirstDTP

    server = FTPServer(("127.0.0.1", 0), CommandLogHandler)
    print(server.socket.getsockname()[1], flush=True)
    threading.Timer(args.lifetime, lambda: os._exit(0)).start()
    server.serve_forever(timeout=0.2)


if __name__ == "__main__":
    sys.exit(main())
