#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""The texts installed beside the programs, held to the programs as built: every option that
a program's --help lists is in its manual page's OPTIONS, every check box of Songlift's window
is in songlift(1) and in the metainfo's description (in German too, as the catalogue translates
it), every file of Tracebox's report is in tracebox(1)'s FILES, and what the desktop entries and
the metainfo say in English they say in German too. A new option, box or report file fails here
until it is documented.

    check_texts.py CHECK [ARGUMENTS]...

Exits 0 when the check holds, 1 with each fault on standard error when it does not, and 77
(skipped) when a tool that the check needs is missing."""

import os
import re
import shutil
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ElementTree

SKIP = 77
XML_LANG = "{http://www.w3.org/XML/1998/namespace}lang"
faults = []


def fault(message):
    faults.append(message)


def need(tool):
    path = shutil.which(tool)
    if path is None:
        print(f"check_texts: {tool} is missing; skipped", file=sys.stderr)
        sys.exit(SKIP)
    return path


def normalised(text):
    """Text as a reader compares it: typographic dashes and quotes as ASCII, one space for any
    run of white space, soft hyphens and mnemonic ampersands gone."""
    for typographic, plain in (("\u2010", "-"), ("\u2011", "-"), ("\u2212", "-"), ("\u2018", "'"),
                               ("\u2019", "'"), ("\u201c", '"'), ("\u201d", '"'), ("\u201e", '"'),
                               ("\u00ad", "")):
        text = text.replace(typographic, plain)
    return re.sub(r"\s+", " ", text).strip()


def manual_sections(page):
    """The manual page as man renders it, one normalised text per section heading."""
    need("man")
    environment = dict(os.environ, MANWIDTH="2000", LC_ALL="C.UTF-8", MAN_KEEP_FORMATTING="")
    rendered = subprocess.run(["man", "-l", page], capture_output=True, text=True, check=True,
                              env=environment).stdout
    rendered = re.sub(".\b", "", rendered)
    sections, heading = {}, ""
    for line in rendered.splitlines():
        if re.match(r"^[A-Z][A-Z ]+$", line):
            heading = line.strip()
        else:
            sections[heading] = sections.get(heading, "") + "\n" + line
    return {name: normalised(text) for name, text in sections.items()}


def help_options(program):
    """The options that the program's --help lists, each of its lines that begins with a dash
    after the indentation: "-h, --help ..." gives -h and --help."""
    environment = dict(os.environ, QT_QPA_PLATFORM="offscreen")
    text = subprocess.run([program, "--help"], capture_output=True, text=True, check=True,
                          env=environment, timeout=30).stdout
    options = []
    for line in text.splitlines():
        match = re.match(r"^\s+(-[^\s]+(?:,\s+-[^\s]+)*)", line)
        if match:
            options += [option.rstrip(",") for option in match.group(1).split()]
    if not options:
        fault(f"{program} --help lists no option:\n{text}")
    return options


def check_options(program, page):
    options_section = manual_sections(page).get("OPTIONS", "")
    for option in help_options(program):
        # Bounded on both sides, so that --version does not stand for a --versions.
        if not re.search(r"(^|[\s,(\[|])" + re.escape(option) + r"($|[\s,.)\]|=])", options_section):
            fault(f"{os.path.basename(page)}: OPTIONS does not name {option}, "
                  f"which {os.path.basename(program)} --help lists")


def check_boxes(ui, translations, page, metainfo):
    """Each check box of the window, by its text without the mnemonic."""
    boxes = [widget for widget in ElementTree.parse(ui).iter("widget")
             if widget.get("class") == "QCheckBox"]
    if not boxes:
        fault(f"{ui} holds no check box")
    german = {}
    for message in ElementTree.parse(translations).iter("message"):
        source, translation = message.find("source"), message.find("translation")
        if source is not None and translation is not None and translation.text:
            german[source.text] = translation.text
    page_text = " ".join(manual_sections(page).values())
    english_description, german_description = metainfo_descriptions(metainfo)
    for box in boxes:
        source = box.find("./property[@name='text']/string").text
        text = normalised(source.replace("&", ""))
        if text not in page_text:
            fault(f"{os.path.basename(page)} does not name the check box \"{text}\" ({box.get('name')})")
        if text not in english_description:
            fault(f"{os.path.basename(metainfo)}'s description does not name the check box \"{text}\"")
        if source not in german:
            fault(f"{os.path.basename(translations)} does not translate the check box \"{text}\"")
            continue
        translated = normalised(german[source].replace("&", ""))
        if translated not in german_description:
            fault(f"{os.path.basename(metainfo)}'s German description does not name the check box "
                  f"\"{translated}\"")


def metainfo_descriptions(metainfo):
    """The description's text in English and in German, each normalised."""
    description = ElementTree.parse(metainfo).getroot().find("description")
    english, german = [], []
    for element in description.iter():
        if element.tag in ("p", "li"):
            (german if element.get(XML_LANG) == "de" else english).append("".join(element.itertext()))
    return normalised(" ".join(english)), normalised(" ".join(german))


def report_files(tracebox, sample_player, compressed):
    """The files of the whole report that Tracebox writes on the sample player."""
    with tempfile.TemporaryDirectory(prefix="check-texts-") as box:
        arguments = [sample_player] + (["--compressed"] if compressed else []) + [box]
        subprocess.run(arguments, check=True, stdout=subprocess.DEVNULL, timeout=60)
        environment = {key: value for key, value in os.environ.items()
                       if key not in ("DISPLAY", "WAYLAND_DISPLAY", "DBUS_SESSION_BUS_ADDRESS")}
        environment.update(SANDBOX_ROOT=box, HOME=os.path.join(box, "home"), QT_QPA_PLATFORM="offscreen",
                           DBUS_SESSION_BUS_ADDRESS="unix:path=" + os.path.join(box, "no-bus"))
        finished = subprocess.run([tracebox], env=environment, capture_output=True, text=True, timeout=120)
        if finished.returncode != 0:
            fault(f"tracebox on the sample player ended with status {finished.returncode}: {finished.stderr}")
        return sorted(os.listdir(os.path.join(box, "Tracebox")))


def check_report_files(tracebox, sample_player, page):
    files_section = manual_sections(page).get("FILES", "")
    written = set(report_files(tracebox, sample_player, False)) | set(report_files(tracebox, sample_player, True))
    # A whole report on the plain player and on the compressed one: iPodDB on the one, iPodCDB on
    # the other, and all else on both.
    if len(written) < 11:
        fault(f"the sample players' reports hold only {sorted(written)}")
    for name in sorted(written):
        if not re.search(r"/Tracebox/" + re.escape(name) + r"($|[\s,.])", files_section):
            fault(f"{os.path.basename(page)}: FILES does not name /Tracebox/{name}, which the report holds")


def check_german(entries, metainfos):
    """What is said in English is said in German too."""
    for entry in entries:
        keys = {}
        for line in open(entry, encoding="utf-8"):
            match = re.match(r"^([A-Za-z]+)(\[[^]]+\])?=(.*)$", line.rstrip("\n"))
            if match:
                keys[match.group(1) + (match.group(2) or "")] = match.group(3)
        for key in ("Name", "GenericName", "Comment", "Keywords"):
            if key in keys and not keys.get(key + "[de]"):
                fault(f"{os.path.basename(entry)} has {key} but no {key}[de]")
    for metainfo in metainfos:
        root = ElementTree.parse(metainfo).getroot()
        for tag in ("name", "summary"):
            if not [element for element in root.findall(tag) if element.get(XML_LANG) == "de"]:
                fault(f"{os.path.basename(metainfo)} has no <{tag} xml:lang=\"de\">")
        for parent in [root.find("description")] + root.findall("description/ul"):
            children = [child for child in parent if child.tag in ("p", "li")]
            for index, child in enumerate(children):
                if child.get(XML_LANG) is None:
                    following = children[index + 1] if index + 1 < len(children) else None
                    if following is None or following.get(XML_LANG) != "de":
                        text = normalised("".join(child.itertext()))[:60]
                        fault(f"{os.path.basename(metainfo)}: \"{text}...\" has no German <{child.tag}> after it")


def check_desktop_entries(entries):
    validate = need("desktop-file-validate")
    for entry in entries:
        finished = subprocess.run([validate, entry], capture_output=True, text=True)
        if finished.returncode != 0 or finished.stdout or finished.stderr:
            fault(f"desktop-file-validate {entry}: {finished.stdout}{finished.stderr}")


def check_metainfo(metainfos):
    """appstreamcli, offline and pedantic; the one pedantic note left is that the ids, which name
    the desktop entries and Songlift's windows too, hold capitals."""
    appstreamcli = need("appstreamcli")
    finished = subprocess.run([appstreamcli, "validate", "--no-net", "--pedantic", "--no-color", *metainfos],
                              capture_output=True, text=True)
    output = finished.stdout + finished.stderr
    if finished.returncode != 0:
        fault(f"appstreamcli validate: {output}")
    for line in output.splitlines():
        match = re.match(r"^\s+([EWIP]): \S+: ([a-z-]+)", line)
        if match and match.group(2) != "cid-contains-uppercase-letter":
            fault(f"appstreamcli validate: {line.strip()}")


def check_manual_pages(pages):
    need("man")
    for page in pages:
        environment = dict(os.environ, MANWIDTH="80", LC_ALL="C.UTF-8")
        finished = subprocess.run(["man", "--warnings=all", "-l", page], capture_output=True, text=True,
                                  env=environment)
        if finished.returncode != 0 or finished.stderr:
            fault(f"man --warnings=all {page}: {finished.stderr}")


CHECKS = {
    # PROGRAM PAGE
    "options": check_options,
    # UI TRANSLATIONS PAGE METAINFO
    "boxes": check_boxes,
    # TRACEBOX MAKE_SAMPLE_PLAYER PAGE
    "report-files": check_report_files,
    # --entries ENTRY... --metainfo METAINFO...
    "german": lambda *arguments: check_german(*split_lists(arguments, "--entries", "--metainfo")),
    "desktop-entries": lambda *entries: check_desktop_entries(entries),
    "metainfo": lambda *metainfos: check_metainfo(metainfos),
    "manual-pages": lambda *pages: check_manual_pages(pages),
}


def split_lists(arguments, *markers):
    lists, current = {marker: [] for marker in markers}, None
    for argument in arguments:
        if argument in markers:
            current = argument
        else:
            lists[current].append(argument)
    return [lists[marker] for marker in markers]


def main():
    if len(sys.argv) < 2 or sys.argv[1] not in CHECKS:
        print(f"usage: check_texts.py {{{'|'.join(CHECKS)}}} ARGUMENTS...", file=sys.stderr)
        return 2
    CHECKS[sys.argv[1]](*sys.argv[2:])
    for message in faults:
        print("check_texts: " + message, file=sys.stderr)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
