"""Files of JSON lines that helpers and the application's stand-ins append to."""
import json
import os


def read_records(path):
    """The JSON lines of `path`, in order; none when it does not exist."""
    try:
        with open(path) as f:
            return [json.loads(line) for line in f if line.strip()]
    except FileNotFoundError:
        return []


def remove_file(path):
    try:
        os.remove(path)
    except FileNotFoundError:
        pass
