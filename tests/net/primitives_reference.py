"""Prints random cases for the hash and encoding tests, computed with Python's
own hashlib, hmac, base64 and urllib. One case per line, hex fields separated by commas (empty for no bytes):
key message sha1(message) hmac_sha1(key, message) base64(message) percent(message)
"""
import base64
import hashlib
import hmac
import random
import sys
import urllib.parse

seed = int(sys.argv[1])
count = int(sys.argv[2])
rng = random.Random(seed)
# Lengths around the block and padding edges come up often.
edges = [0, 1, 19, 20, 55, 56, 57, 63, 64, 65, 119, 120, 127, 128, 129]
for _ in range(count):
    klen = rng.choice(edges + [rng.randrange(0, 200)])
    mlen = rng.choice(edges + [rng.randrange(0, 600)])
    key = bytes(rng.randrange(256) for _ in range(klen))
    msg = bytes(rng.randrange(256) for _ in range(mlen))
    escaped = urllib.parse.quote(msg, safe="-._~")
    # urllib writes upper-case escapes; the game's encoder writes lower case.
    out = []
    i = 0
    while i < len(escaped):
        if escaped[i] == "%":
            out.append(escaped[i:i + 3].lower())
            i += 3
        else:
            out.append(escaped[i])
            i += 1
    print(",".join([key.hex(), msg.hex(), hashlib.sha1(msg).hexdigest(),
                    hmac.new(key, msg, hashlib.sha1).hexdigest(),
                    base64.b64encode(msg).hex(), "".join(out).encode().hex()]))
