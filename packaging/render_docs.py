"""Renders the installed Markdown pages to HTML with cmark-gfm, so that a
till's browser shows the reference without a Markdown viewer. Links between
pages are turned from .md to .html and headings get the identifiers that
GitHub gives them, so links with an anchor land where they do in the
repository; pictures and other files are linked as they are.
"""
import html
import os
import re
import subprocess

CMARK = "cmark-gfm"
_LINK = re.compile(r'(<a href=")([^"#:]+)\.md((?:#[^"]*)?")')
_HEADING = re.compile(r"<h([1-6])>(.*?)</h\1>", re.S)
_TAGS = re.compile(r"<[^>]+>")

PAGE = """<!DOCTYPE html>
<html lang="en">
<head>
<meta charset="utf-8">
<title>{title}</title>
<style>
body {{ font-family: sans-serif; max-width: 60em; margin: 1em auto; padding: 0 1em; line-height: 1.4; }}
table {{ border-collapse: collapse; }}
th, td {{ border: 1px solid #bbb; padding: 0.2em 0.5em; vertical-align: top; }}
code, pre {{ background: #f4f4f4; }}
pre {{ padding: 0.5em; overflow-x: auto; }}
img {{ max-width: 100%; }}
</style>
</head>
<body>
{body}</body>
</html>
"""


def slug(text):
    """The anchor GitHub gives a heading: lower case, punctuation dropped,
    blanks as hyphens."""
    text = html.unescape(_TAGS.sub("", text)).strip().lower()
    text = re.sub(r"[^\w\- ]", "", text)
    return text.replace(" ", "-")


def to_html(markdown_text):
    body = subprocess.run([CMARK, "-e", "table", "-e", "autolink", "-e", "strikethrough"],
                          input=markdown_text, capture_output=True, text=True, check=True).stdout
    body = _LINK.sub(lambda m: m.group(1) + m.group(2) + ".html" + m.group(3), body)
    seen = {}

    def heading(m):
        anchor = slug(m.group(2))
        count = seen.get(anchor, 0)
        seen[anchor] = count + 1
        if count:
            anchor += "-%d" % count
        return '<h%s id="%s">%s</h%s>' % (m.group(1), anchor, m.group(2), m.group(1))

    body = _HEADING.sub(heading, body)
    title = _HEADING.search(body)
    title = html.unescape(_TAGS.sub("", title.group(2))).strip() if title else "VUDAdaza"
    return PAGE.format(title=html.escape(title), body=body)


def render(pages, out_dir):
    """pages: [(source .md, installed path .md)]. Writes each page's HTML
    under out_dir and returns [(html file, installed path .html)]."""
    out = []
    for source, dest in pages:
        target = os.path.join(out_dir, os.path.splitext(dest)[0] + ".html")
        os.makedirs(os.path.dirname(target), exist_ok=True)
        with open(source, encoding="utf-8") as f:
            text = to_html(f.read())
        with open(target, "w", encoding="utf-8") as f:
            f.write(text)
        out.append((target, os.path.splitext(dest)[0] + ".html"))
    return out
