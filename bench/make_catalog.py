#!/usr/bin/env python3
"""Writes a model catalog for the benchmarks, in the shape the gateway serves.

usage: make_catalog.py OUT (--models N | --bytes N)
--models writes exactly N models; --bytes writes as many as fit in N bytes.
"""
import json
import sys


def model(i):
    tools = i % 7 != 3
    return {
        "id": f"bench-model-{i:05d}",
        "object": "model",
        "name": f"Bench Model {i}",
        "created": 1760000000 + i,
        "owned_by": "harrowind",
        "context_length": 131072 + 1024 * (i % 64),
        "max_output_tokens": 32768,
        "capabilities": ["tools", "reasoning"] if tools else ["reasoning"],
        "input_modalities": ["text", "image"] if i % 2 else ["text"],
        "output_modalities": ["text"],
        "pricing": {
            "prompt": "0.0000025",
            "completion": "0.00001",
            "input_cache_read": "0.00000025",
        },
        "harrowind": {
            "category": "text",
            "reasoning": ["low", "medium", "high"],
            "reasoning_default": "medium",
        },
    }


def main():
    if len(sys.argv) != 4 or sys.argv[2] not in ("--models", "--bytes"):
        sys.exit(__doc__)
    out, mode, n = sys.argv[1], sys.argv[2], int(sys.argv[3])
    parts = []
    size = len('{"object": "list", "data": [\n\n]}\n')
    i = 0
    while True:
        if mode == "--models" and i == n:
            break
        text = json.dumps(model(i), indent=2)
        text = "\n".join("    " + line for line in text.splitlines())
        if mode == "--bytes" and size + len(text) + 2 > n:
            break
        parts.append(text)
        size += len(text) + 2
        i += 1
    with open(out, "w") as f:
        f.write('{"object": "list", "data": [\n' + ",\n".join(parts) + "\n]}\n")


main()
