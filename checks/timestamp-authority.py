#!/usr/bin/python3
"""A throwaway RFC 3161 timestamp authority for tests: `openssl ts -reply`
behind an HTTP responder on 127.0.0.1, on a port of the system's choosing,
which it prints on its first line. It answers until it is killed, or after
an hour, so that a test that forgets it leaves nothing running for long.

    timestamp-authority.py CERT KEY DIR

CERT and KEY are the authority's (extendedKeyUsage critical, timeStamping);
DIR keeps its configuration and serial number.
"""
import http.server
import os
import subprocess
import sys
import tempfile
import threading

cert, key, folder = (os.path.abspath(a) for a in sys.argv[1:4])
config = os.path.join(folder, "tsa.cnf")
with open(config, "w") as f:
    f.write(f"""[tsa]
default_tsa = throwaway
[throwaway]
serial = {folder}/tsaserial
signer_cert = {cert}
signer_key = {key}
signer_digest = sha256
default_policy = 1.3.6.1.4.1.4146.2.3
digests = sha256, sha384, sha512
accuracy = secs:1
ess_cert_id_alg = sha256
""")
with open(os.path.join(folder, "tsaserial"), "w") as f:
    f.write("01\n")


class Reply(http.server.BaseHTTPRequestHandler):
    def do_POST(self):
        query = self.rfile.read(int(self.headers.get("Content-Length", 0)))
        with tempfile.TemporaryDirectory() as d:
            with open(os.path.join(d, "query"), "wb") as f:
                f.write(query)
            made = subprocess.run(["openssl", "ts", "-reply", "-config", config, "-queryfile",
                                   os.path.join(d, "query"), "-out", os.path.join(d, "reply")],
                                  capture_output=True)
            if made.returncode != 0:
                sys.stderr.write(made.stderr.decode())
                self.send_error(500)
                return
            with open(os.path.join(d, "reply"), "rb") as f:
                reply = f.read()
        self.send_response(200)
        self.send_header("Content-Type", "application/timestamp-reply")
        self.send_header("Content-Length", str(len(reply)))
        self.end_headers()
        self.wfile.write(reply)

    def log_message(self, *args):
        pass


server = http.server.HTTPServer(("127.0.0.1", 0), Reply)
print(server.server_port, flush=True)
threading.Timer(3600, server.shutdown).start()
server.serve_forever()
