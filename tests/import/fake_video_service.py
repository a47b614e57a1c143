#!/usr/bin/env python3
# A stand-in for the web video service on 127.0.0.1. Each request is answered from
# the plan file (JSON: "data" for the check, "picture" for preview pictures, each
# with "status", "body" or "hex", "delay" seconds and "location") and its path and
# query appended to the request log. The first line written is the port.
import http.server
import json
import sys
import time

plan_path, log_path = sys.argv[1], sys.argv[2]


class Handler(http.server.BaseHTTPRequestHandler):
    def do_GET(self):
        with open(log_path, "a") as log:
            log.write(self.path + "\n")
        with open(plan_path) as f:
            plan = json.load(f)
        answer = plan.get("data" if self.path.startswith("/youtube/") else "picture", {})
        time.sleep(answer.get("delay", 0))
        body = bytes.fromhex(answer["hex"]) if "hex" in answer else answer.get("body", "").encode()
        self.send_response(answer.get("status", 200))
        if "location" in answer:
            self.send_header("Location", answer["location"])
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        try:
            self.wfile.write(body)
        except BrokenPipeError:
            pass

    def log_message(self, *args):
        pass


server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
server.daemon_threads = True
print(server.server_address[1], flush=True)
server.serve_forever()
