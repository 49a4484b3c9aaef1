#!/usr/bin/env python3
"""Follows every relative link of the documentation, in the repository and
as a package installs it (a product folder, or the zip, which has the same
layout): each must name a file or folder that is there, and an anchor must
name a heading of the page it points into.

usage: links.py --repo SRC          the repository's pages
       links.py --zip PACKAGE.zip   the installed layout, from the zip
"""
import argparse
import html
import os
import re
import sys
import tempfile
import zipfile

# Links of Markdown (inline, pictures too) and of HTML.
_MD_LINK = re.compile(r"!?\[[^\]]*\]\(\s*<?([^)\s>]+)>?(?:\s+\"[^\"]*\")?\s*\)")
_HTML_LINK = re.compile(r"""\b(?:href|src)="([^"]*)\"""")
_FENCE = re.compile(r"^(```|~~~).*?^\1", re.S | re.M)
_CODE = re.compile(r"`[^`\n]*`")
_HEADING = re.compile(r"^#{1,6}\s+(.*?)\s*#*\s*$", re.M)
_ID = re.compile(r"""\bid="([^"]*)\"""")
# Folders of the repository that are not documentation.
SKIP_DIRS = {"build", ".git", "node_modules"}
# The installed README is written for the product folder; in the repository
# it is only the source of that file.
REPO_ONLY_INSTALLED = os.path.join("packaging", "installed")


def slug(text):
    text = re.sub(r"<[^>]+>", "", text)
    text = re.sub(r"[`*_]|\[([^\]]*)\]\([^)]*\)", lambda m: m.group(1) or "", text)
    text = re.sub(r"[^\w\- ]", "", html.unescape(text).strip().lower())
    return text.replace(" ", "-")


def anchors(path):
    with open(path, encoding="utf-8") as f:
        text = f.read()
    if path.endswith(".md"):
        return {slug(h) for h in _HEADING.findall(_FENCE.sub("", text))}
    return set(_ID.findall(text))


def links(path):
    with open(path, encoding="utf-8") as f:
        text = f.read()
    if path.endswith(".md"):
        return _MD_LINK.findall(_CODE.sub("", _FENCE.sub("", text)))
    return [html.unescape(l) for l in _HTML_LINK.findall(text)]


def broken(root, pages):
    """[(page, link, why)] of every relative link of pages (paths under
    root) that leads nowhere."""
    out = []
    root = os.path.abspath(root)
    for page in pages:
        for link in links(os.path.join(root, page)):
            if re.match(r"^[a-zA-Z][\w+.-]*:", link) or link.startswith("//"):
                continue  # another scheme: not ours to follow
            target, _, anchor = link.partition("#")
            path = os.path.normpath(os.path.join(root, os.path.dirname(page), target)) if target \
                else os.path.join(root, page)
            if not path.startswith(root + os.sep):
                out.append((page, link, "leads out of the tree"))
            elif not os.path.exists(path):
                out.append((page, link, "no such file"))
            elif anchor and path.endswith((".md", ".html")) and anchor not in anchors(path):
                out.append((page, link, "no such heading"))
    return out


def pages_under(root, skip=()):
    out = []
    for folder, dirs, files in os.walk(root):
        rel = os.path.relpath(folder, root)
        dirs[:] = [d for d in dirs if d not in SKIP_DIRS and not d.startswith(".")
                   and os.path.normpath(os.path.join(rel, d)) not in skip]
        out += [os.path.normpath(os.path.join(rel, f)) for f in files if f.endswith((".md", ".html"))]
    return sorted(out)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--repo")
    parser.add_argument("--zip")
    args = parser.parse_args()
    found = []
    if args.repo:
        pages = pages_under(args.repo, skip={REPO_ONLY_INSTALLED})
        found += [("repository",) + b for b in broken(args.repo, pages)]
        print("links: %d pages of the repository" % len(pages))
    if args.zip:
        with tempfile.TemporaryDirectory() as work:
            with zipfile.ZipFile(args.zip) as z:
                z.extractall(work)
            top = os.path.join(work, os.listdir(work)[0])
            pages = pages_under(top)
            found += [("installed",) + b for b in broken(top, pages)]
            print("links: %d pages installed" % len(pages))
    for layout, page, link, why in found:
        print("%s: %s: %s: %s" % (layout, page, link, why))
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main())
