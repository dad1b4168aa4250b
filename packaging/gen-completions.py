#!/usr/bin/env python3
"""Shell completion for a TeeDesk program, made from the program's own --help.

    gen-completions.py PROGRAM NAME OUTDIR      writes OUTDIR/bash/NAME, zsh/_NAME, fish/NAME.fish
    gen-completions.py PROGRAM NAME --check-man PAGE
                                                fails unless PAGE names every command and option

Reading the help the program prints (CLI11's layout) keeps the completion and the man page
from drifting away from what the program accepts. Anything in the help that this script
does not understand stops the build instead of silently completing less.
"""
import os
import re
import subprocess
import sys
from dataclasses import dataclass, field

MODELS = ["pin", "bandF", "bandA"]
# CLI11 starts descriptions in this column; a longer left part puts them on the next line.
DESCRIPTION_COLUMN = 30
LEFT_KEYWORDS = ("REQUIRED", "Excludes:", "Needs:", "...")


@dataclass
class Option:
    names: list
    value: str = ""  # "" (a flag), "dir", "file", "model", "none", "choice"
    choices: list = field(default_factory=list)
    description: str = ""
    repeatable: bool = False


@dataclass
class Command:
    name: str
    description: str = ""
    options: list = field(default_factory=list)
    takes_files: bool = False
    commands: list = field(default_factory=list)


def fail(message):
    sys.exit(f"gen-completions: {message}")


def value_kind(type_text):
    braces = re.search(r"\{([^}]*)\}", type_text)
    if braces:
        return "choice", braces.group(1).split(",")
    head = re.split(r"[:\[]", type_text, maxsplit=1)[0]
    if head == "DIR":
        return "dir", []
    if head in ("MODEL", "M"):
        return "model", []
    if head in ("FILE", "PATH", "OUT", "IMAGE", "CSV"):
        return "file", []
    return "none", []


def split_entry(line):
    """The left part (names and type) and the description of one help entry."""
    if len(line) > DESCRIPTION_COLUMN and line[DESCRIPTION_COLUMN - 1] == " ":
        return line[:DESCRIPTION_COLUMN].strip(), line[DESCRIPTION_COLUMN:].strip()
    return line.strip(), ""


def parse_qt_help(text, name):
    """The layout of Qt's command line parser: "  -v, --version  text", "  --dir <DIR>  text"."""
    command = Command(name)
    last = None
    for line in text.splitlines():
        entry = re.match(r"^  (-\S.*?)(?:\s{2,}(.*))?$", line)
        if entry:
            left = entry.group(1)
            value = re.search(r"<([^>]+)>", left)
            names = [n.strip() for n in re.sub(r"<[^>]+>", "", left).split(",")]
            if not all(re.fullmatch(r"--?[\w-]+", n) for n in names):
                fail(f"{name}: cannot read option {left!r}")
            option = Option(names, description=entry.group(2) or "")
            if value:
                option.value, option.choices = value_kind(value.group(1))
            command.options.append(option)
            last = option
        elif line.startswith("   ") and last is not None:
            last.description += " " + line.strip()
        else:
            last = None
    if re.search(r"(?m)^Arguments:$", text):
        command.takes_files = True
    return command


def parse_help(text, name):
    if re.search(r"(?m)^Usage: \S+ \[options\]", text):
        return parse_qt_help(text, name)
    command = Command(name)
    lines = text.splitlines()
    for line in lines:
        if line.strip() and not line.startswith("Usage:"):
            command.description = line.strip()
            break
    section = None
    last = None
    for line in lines:
        if re.match(r"^[A-Z][a-z]+:$", line):
            section = line[:-1]
            last = None
            continue
        if not line.strip():
            continue
        if section is None or line.startswith("Usage:"):
            continue
        if line.startswith(" " * DESCRIPTION_COLUMN) and last is not None:
            last.description = (last.description + " " + line.strip()).strip()
            continue
        if not line.startswith("  ") or line.startswith("   "):
            fail(f"{name}: cannot read help line {line!r}")
        left, description = split_entry(line)
        words = left.split()
        if section == "Options":
            names = words[0].split(",")
            if not all(n.startswith("-") for n in names):
                fail(f"{name}: cannot read option {left!r}")
            type_words = []
            for word in words[1:]:
                if word in LEFT_KEYWORDS:
                    break
                type_words.append(word)
            option = Option(names, description=description, repeatable="..." in words[1:])
            if type_words:
                option.value, option.choices = value_kind(" ".join(type_words))
            command.options.append(option)
            last = option
        elif section == "Positionals":
            command.takes_files = True
            last = None
        elif section == "Subcommands":
            sub = Command(words[0], description)
            command.commands.append(sub)
            last = sub
        else:
            fail(f"{name}: unknown help section {section!r}")
    return command


def run_help(program, *args):
    result = subprocess.run([program, *args, "--help"], capture_output=True, text=True)
    if result.returncode != 0:
        fail(f"{program} {' '.join(args)} --help exited {result.returncode}: {result.stderr.strip()}")
    return result.stdout


def read_program(program, name):
    top = parse_help(run_help(program), name)
    for index, sub in enumerate(top.commands):
        described = parse_help(run_help(program, sub.name), sub.name)
        described.description = sub.description or described.description
        top.commands[index] = described
    if not top.options:
        fail(f"{name}: no options found in --help")
    return top


def taking_value(options):
    return [n for o in options if o.value for n in o.names]


# --- bash ------------------------------------------------------------------------------

def bash_value_action(option):
    if option.value == "dir":
        return "_filedir -d; return"
    if option.value == "file":
        return "_filedir; return"
    if option.value == "model":
        return f'COMPREPLY=($(compgen -W "{" ".join(MODELS)}" -- "$cur")); return'
    if option.value == "choice":
        return f'COMPREPLY=($(compgen -W "{" ".join(option.choices)}" -- "$cur")); return'
    return "return"


def bash_script(top):
    function = "_" + re.sub(r"\W", "_", top.name)
    out = [f"# bash completion for {top.name}; made from its --help by gen-completions.py",
           f"{function}()", "{", "    local cur prev words cword",
           "    _init_completion || return", "", "    local command= i"]
    skip = taking_value(top.options)
    if top.commands:
        out += ["    for ((i = 1; i < cword; i++)); do", "        case ${words[i]} in"]
        if skip:
            out.append(f"            {'|'.join(skip)}) ((i++)) ;;")
        out += ["            -*) ;;", "            *) command=${words[i]}; break ;;", "        esac", "    done"]
    out += ["", "    case $command/$prev in"]
    for option in top.options:
        if option.value:
            out.append(f"        */{'|*/'.join(option.names)}) {bash_value_action(option)} ;;")
    for sub in top.commands:
        for option in sub.options:
            if option.value:
                patterns = "|".join(f"{sub.name}/{n}" for n in option.names)
                out.append(f"        {patterns}) {bash_value_action(option)} ;;")
    out += ["    esac", "", "    if [[ $cur == -* ]]; then", "        local options", "        case $command in"]
    out.append(f"            '') options=\"{' '.join(n for o in top.options for n in o.names)}\" ;;")
    for sub in top.commands:
        out.append(f"            {sub.name}) options=\"{' '.join(n for o in sub.options for n in o.names)}\" ;;")
    out += ["        esac", '        COMPREPLY=($(compgen -W "$options" -- "$cur"))', "        return", "    fi", ""]
    out.append("    case $command in")
    if top.commands:
        out.append(f"        '') COMPREPLY=($(compgen -W \"{' '.join(c.name for c in top.commands)}\" -- \"$cur\")) ;;")
    elif top.takes_files:
        out.append("        '') _filedir ;;")
    with_files = [c.name for c in top.commands if c.takes_files]
    if with_files:
        out.append(f"        {'|'.join(with_files)}) _filedir ;;")
    out += ["    esac", "}", f"complete -F {function} {top.name}", ""]
    return "\n".join(out)


# --- zsh -------------------------------------------------------------------------------

def zsh_quote(text):
    return "'" + text.replace("'", "'\\''") + "'"


def zsh_description(text):
    return re.sub(r"([\[\]\\])", r"\\\1", text)


def zsh_action(option):
    if option.value == "dir":
        return "_files -/"
    if option.value == "file":
        return "_files"
    if option.value == "model":
        return f"({' '.join(MODELS)})"
    if option.value == "choice":
        return f"({' '.join(option.choices)})"
    return " "


def zsh_argument_entries(command):
    entries = []
    for option in command.options:
        description = zsh_description(option.description)
        value = f":{option.names[-1].lstrip('-')}:{zsh_action(option)}" if option.value else ""
        if len(option.names) > 1:
            exclusive = "(" + " ".join(option.names) + ")"
            entries.append(zsh_quote(exclusive) + "{" + ",".join(option.names) + "}" +
                         zsh_quote(f"[{description}]{value}"))
        else:
            repeat = "*" if option.repeatable else ""
            entries.append(zsh_quote(f"{repeat}{option.names[0]}[{description}]{value}"))
    if command.takes_files:
        entries.append(zsh_quote("*:file:_files"))
    return entries


def zsh_script(top):
    function = "_" + re.sub(r"\W", "_", top.name)
    out = [f"#compdef {top.name}", f"# zsh completion for {top.name}; made from its --help by gen-completions.py", "",
           f"{function}()", "{", '    local curcontext="$curcontext" state line', "    local -a entries commands"]
    entries = zsh_argument_entries(top)
    if top.commands:
        entries += [zsh_quote("1:command:->command"), zsh_quote("*::argument:->argument")]
    out.append("    entries=(")
    out += [f"        {entry}" for entry in entries]
    out += ["    )", "    _arguments -C -s $entries && return"]
    if top.commands:
        out += ["", "    case $state in", "        command)", "            commands=("]
        out += [f"                {zsh_quote(c.name + ':' + c.description.replace(':', ' -'))}" for c in top.commands]
        out += ["            )", "            _describe -t commands command commands", "            ;;",
                "        argument)", "            case $words[1] in"]
        for sub in top.commands:
            sub_entries = zsh_argument_entries(sub)
            out.append(f"                {sub.name}) entries=({' '.join(sub_entries)}) ;;")
        out += ["                *) entries=() ;;", "            esac", "            _arguments -s $entries", "            ;;",
                "    esac"]
    out += ["}", "", f'{function} "$@"', ""]
    return "\n".join(out)


# --- fish ------------------------------------------------------------------------------

def fish_quote(text):
    return "'" + text.replace("\\", "\\\\").replace("'", "\\'") + "'"


def fish_option(name, option, condition):
    parts = [f"complete -c {name}"]
    if condition:
        parts.append(f"-n {fish_quote(condition)}")
    for option_name in option.names:
        if option_name.startswith("--"):
            parts.append(f"-l {option_name[2:]}")
        else:
            parts.append(f"-s {option_name[1:]}")
    if option.value == "dir":
        parts.append("-x -a '(__fish_complete_directories)'")
    elif option.value == "file":
        parts.append("-r -F")
    elif option.value == "model":
        parts.append(f"-x -a {fish_quote(' '.join(MODELS))}")
    elif option.value == "choice":
        parts.append(f"-x -a {fish_quote(' '.join(option.choices))}")
    elif option.value == "none":
        parts.append("-x")
    if option.description:
        parts.append(f"-d {fish_quote(option.description)}")
    return " ".join(parts)


def fish_script(top):
    name = top.name
    out = [f"# fish completion for {name}; made from its --help by gen-completions.py"]
    if top.commands:
        # The command word: the first word that is neither an option nor an option's value.
        helper = "__" + re.sub(r"\W", "_", name) + "_command"
        skip = taking_value(top.options)
        out += [f"function {helper}", "    set -l words (commandline -opc)", "    set -e words[1]",
                "    while set -q words[1]", "        switch $words[1]"]
        if skip:
            out += [f"            case {' '.join(skip)}", "                set -e words[1]"]
        out += ["            case '-*'", "            case '*'", "                echo $words[1]", "                return 0",
                "        end", "        set -e words[1]", "    end", "    return 1", "end"]
    if top.commands or not top.takes_files:
        out.append(f"complete -c {name} -f")
    for option in top.options:
        out.append(fish_option(name, option, ""))
    for sub in top.commands:
        out.append(f"complete -c {name} -n 'not {helper}' -a {sub.name} -d {fish_quote(sub.description)}")
        condition = f"test \"$({helper})\" = {sub.name}"
        for option in sub.options:
            out.append(fish_option(name, option, condition))
        if sub.takes_files:
            out.append(f"complete -c {name} -n {fish_quote(condition)} -F")
    out.append("")
    return "\n".join(out)


# --- man page check ----------------------------------------------------------------------

def check_man(top, page):
    with open(page, encoding="utf-8") as source:
        text = source.read().replace("\\-", "-")
    text = re.sub(r"\\f[BIRP]", "", text)
    missing = []
    for command in [top, *top.commands]:
        if command is not top and not re.search(rf"(?m)^\.B\w*\s+{re.escape(command.name)}\b", text):
            missing.append(f"command {command.name}")
        for option in command.options:
            if not any(re.search(rf"(?<![\w-]){re.escape(n)}(?![\w-])", text) for n in option.names):
                missing.append(f"option {'/'.join(option.names)}" + (f" of {command.name}" if command is not top else ""))
    if missing:
        fail(f"{page} does not describe: " + ", ".join(missing))


def main():
    if len(sys.argv) == 5 and sys.argv[3] == "--check-man":
        check_man(read_program(sys.argv[1], sys.argv[2]), sys.argv[4])
        return
    if len(sys.argv) != 4:
        fail("usage: gen-completions.py PROGRAM NAME OUTDIR | PROGRAM NAME --check-man PAGE")
    program, name, outdir = sys.argv[1:]
    top = read_program(program, name)
    for folder, file_name, text in (("bash", name, bash_script(top)), ("zsh", "_" + name, zsh_script(top)),
                                    ("fish", name + ".fish", fish_script(top))):
        os.makedirs(os.path.join(outdir, folder), exist_ok=True)
        with open(os.path.join(outdir, folder, file_name), "w", encoding="utf-8") as out:
            out.write(text)


if __name__ == "__main__":
    main()
