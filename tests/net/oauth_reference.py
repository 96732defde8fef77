"""Checks a signed OAuth 1.0 request with python3-oauthlib.

usage: oauth_reference.py URL CONSUMER_SECRET TOKEN_SECRET
Prints the signature base string oauthlib derives from the URL, then
"valid" or "invalid" for the HMAC-SHA1 signature the URL carries.
"""
import sys

from oauthlib.common import Request
from oauthlib.oauth1.rfc5849 import signature

url, client_secret, owner_secret = sys.argv[1], sys.argv[2], sys.argv[3]
request = Request(url, http_method="GET")
params = signature.collect_parameters(uri_query=request.uri_query, exclude_oauth_signature=True)
base = signature.signature_base_string(
    "GET", signature.base_string_uri(url), signature.normalize_parameters(params))
print(base)
request.params = params
request.signature = dict(signature.collect_parameters(
    uri_query=request.uri_query, exclude_oauth_signature=False))["oauth_signature"]
print("valid" if signature.verify_hmac_sha1(request, client_secret, owner_secret) else "invalid")
