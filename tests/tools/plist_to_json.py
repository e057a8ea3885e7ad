#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Loads an XML property list with plistlib, an independent reader, and prints it as JSON."""
import json
import plistlib
import sys

with open(sys.argv[1], "rb") as source:
    value = plistlib.load(source, fmt=plistlib.FMT_XML)
json.dump(value, sys.stdout, ensure_ascii=True, sort_keys=True)
