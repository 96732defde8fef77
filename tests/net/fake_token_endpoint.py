"""A stand-in for the service's access-token endpoint, on loopback only.

It checks each request's OAuth 1.0 HMAC-SHA1 signature with python3-oauthlib
and answers with the access token and secret only when the signature holds
(401 otherwise). Every request is logged as one JSON line.

usage: fake_token_endpoint.py --consumer-secret S --token-secret T
           [--answer TEXT] [--log FILE] [--port N] [--lifetime SECONDS]
Prints the port it listens on as its first line, then serves until killed or
until its lifetime (default 120 s) runs out.
"""
import argparse
import json
import sys
import threading
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

from oauthlib.common import Request
from oauthlib.oauth1.rfc5849 import signature

DEFAULT_ANSWER = ("oauth_token=6253282-eWudHldSbIaelX7swmsiHImEL4KinwaGloHANdrY"
                  "&oauth_token_secret=2EEfA6BG5ly3sR3XjE0IBSnlQu4ZrUzPiYTmrkVU"
                  "&user_id=6253282&screen_name=korva")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--consumer-secret", required=True)
    parser.add_argument("--token-secret", required=True)
    parser.add_argument("--answer", default=DEFAULT_ANSWER)
    parser.add_argument("--status", type=int, default=200,
                        help="the status of the answer to a well-signed request")
    parser.add_argument("--log")
    parser.add_argument("--port", type=int, default=0)
    parser.add_argument("--lifetime", type=float, default=120.0)
    args = parser.parse_args()

    class Handler(BaseHTTPRequestHandler):
        def do_GET(self):
            host, port = self.server.server_address
            url = "http://%s:%d%s" % (host, port, self.path)
            request = Request(url, http_method="GET")
            valid = False
            try:
                params = signature.collect_parameters(uri_query=request.uri_query,
                                                      exclude_oauth_signature=False)
                request.signature = dict(params).get("oauth_signature", "")
                request.params = [p for p in params if p[0] != "oauth_signature"]
                valid = (self.path.split("?")[0] == "/oauth/access_token" and
                         signature.verify_hmac_sha1(request, args.consumer_secret,
                                                    args.token_secret))
            except ValueError:
                valid = False
            if args.log:
                with open(args.log, "a", encoding="utf-8") as log:
                    log.write(json.dumps({
                        "url": url,
                        "agent": self.headers.get("User-Agent", ""),
                        "authorization": self.headers.get("Authorization", ""),
                        "valid": valid,
                    }) + "\n")
            body = (args.answer if valid else "invalid signature").encode()
            self.send_response(args.status if valid else 401)
            self.send_header("Content-Type", "text/plain")
            self.send_header("Content-Length", str(len(body)))
            self.end_headers()
            self.wfile.write(body)

        def log_message(self, *unused):
            pass

    server = ThreadingHTTPServer(("127.0.0.1", args.port), Handler)
    print(server.server_address[1], flush=True)
    timer = threading.Timer(args.lifetime, server.shutdown)
    timer.daemon = True
    timer.start()
    server.serve_forever()
    return 0


if __name__ == "__main__":
    sys.exit(main())
