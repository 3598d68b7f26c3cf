#!/usr/bin/python3
"""Builds the Fenmo manual from its Markdown source into HTML and PDF with Debian's
python3-markdown and WeasyPrint.

    build-manual.py SOURCE.md STYLE.css VERSION OUT-DIR [--pdf]

Writes OUT-DIR/"Fenmo Manual.html" (pictures referenced relative to OUT-DIR, where the build
draws them) and, with --pdf, OUT-DIR/"Fenmo Manual.pdf" with the pictures inside. Fails, naming
it, when a picture the source references is missing.
"""
import os
import re
import sys

import markdown

TITLE = "Fenmo Manual"


def main():
    args = [a for a in sys.argv[1:] if a != "--pdf"]
    if len(args) != 4:
        sys.stderr.write(__doc__)
        return 2
    source, style, version, out_dir = args
    with open(source, encoding="utf-8") as f:
        text = f.read().replace("@VERSION@", version)

    missing = [p for p in re.findall(r"!\[[^\]]*\]\(([^)]+)\)", text)
               if not os.path.isfile(os.path.join(out_dir, p))]
    if missing:
        sys.stderr.write("build-manual: missing pictures in %s: %s\n" % (out_dir, ", ".join(missing)))
        return 1

    body = markdown.markdown(text, extensions=["tables", "fenced_code", "toc", "attr_list"],
                             extension_configs={"toc": {"toc_depth": "2-3"}})
    with open(style, encoding="utf-8") as f:
        css = f.read()
    html = ("<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
            "<title>%s %s</title>\n<style>\n%s</style>\n</head>\n<body>\n%s\n</body>\n</html>\n"
            % (TITLE, version, css, body))
    html_file = os.path.join(out_dir, TITLE + ".html")
    with open(html_file, "w", encoding="utf-8") as f:
        f.write(html)

    if "--pdf" in sys.argv[1:]:
        import logging
        import weasyprint
        # WeasyPrint reports CSS it ignores through logging; only errors matter here.
        logging.getLogger("weasyprint").setLevel(logging.ERROR)
        logging.getLogger("fontTools").setLevel(logging.ERROR)
        document = weasyprint.HTML(filename=html_file, base_url=out_dir)
        document.write_pdf(os.path.join(out_dir, TITLE + ".pdf"))
    return 0


if __name__ == "__main__":
    sys.exit(main())
