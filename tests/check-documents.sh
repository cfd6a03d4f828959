#!/usr/bin/env bash
# Checks README.md and the pages under docs/ against the project they describe:
# - every link to a file of the project leads to a file that exists, and every
#   link to a heading (#...) to a heading of that page;
# - every code block says what it holds (```sh, the maker's Linux shell; ```bat,
#   a Windows Command Prompt; ```text, no command), and every command of a sh or
#   bat block exists: a program or script of the project (with the subcommand
#   or option shown, for the project's own Windows programs), a program that the
#   project's set-up installs, or one of the few Windows commands named below;
# - every project path and every test (Suite.Case) named in `...` exists.
# Prints one line for each fault and exits 1 when there is any.
set -uo pipefail

root=${1:?usage: check-documents.sh <source directory>}
cd "$root" || exit 2
export LC_ALL=C

faults=0
fault() {
    echo "$1: $2"
    faults=$((faults + 1))
}

documents=(README.md docs/*.md)

# The commands of Windows that the documents show, and Command Prompt's own.
windows_commands=" cd certutil dir icacls reg sc set type "
# Linux commands outside the project, with the Debian package that brings them:
# the package must be one that tools/install-build-tools.sh installs.
declare -A linux_command_package=(
    [cmake]=cmake [ctest]=cmake [git]=git [npm]=npm [openssl]=openssl [osslsigncode]=osslsigncode
)
# And the few that every Debian system has.
base_commands=" cd grep "

# GitHub's anchor of a heading: lower case, punctuation dropped, spaces as
# hyphens.
anchor_of() {
    printf '%s' "$1" | sed -e 's/^#* *//' | tr 'A-Z' 'a-z' | sed -e 's/[^a-z0-9 _\x80-\xff-]//g' -e 's/ /-/g'
}

has_anchor() {
    local page=$1 wanted=$2 heading
    while IFS= read -r heading; do
        [ "$(anchor_of "$heading")" = "$wanted" ] && return 0
    done < <(grep -E '^#{1,6} ' "$page")
    return 1
}

check_link() {
    local document=$1 target=$2 file anchor
    case $target in
    http://* | https://* | mailto:*) return ;;
    esac
    file=${target%%#*}
    anchor=
    [[ $target == *'#'* ]] && anchor=${target#*#}
    if [ -z "$file" ]; then
        file=$document
    else
        file=$(dirname "$document")/$file
    fi
    if [ ! -e "$file" ]; then
        fault "$document" "link to $target: no file $file"
        return
    fi
    if [ -n "$anchor" ] && ! has_anchor "$file" "$anchor"; then
        fault "$document" "link to $target: no heading #$anchor in $file"
    fi
}

# The installer-side package that the project installs, by its package.json.
installer_installs_pm2() { grep -q '"pm2"' pm2/package.json; }

# Whether the project's Windows program handles this first argument: the
# argument stands as a wide literal in its sources.
program_takes() {
    local folder=$1 argument=$2
    grep -rqF "L\"$argument\"" "$folder"
}

check_windows_command() {
    local document=$1 line=$2 program argument rest
    # A program named by a quoted path: its file name decides.
    if [[ $line == '"'* ]]; then
        program=${line#\"}
        rest=${program#*\"}
        program=${program%%\"*}
    else
        program=${line%% *}
        rest=${line#"$program"}
    fi
    program=${program##*\\}
    read -r argument _ <<<"$rest"
    case $program in
    installer.exe)
        grep -q 'installer' launcher/CMakeLists.txt || fault "$document" "no program installer.exe: $line"
        ;;
    zembrali-service.exe)
        if [ -z "$argument" ] || ! program_takes service "$argument"; then
            fault "$document" "zembrali-service.exe takes no '$argument': $line"
        fi
        ;;
    zembrali-uninstall.exe)
        if [ -n "$argument" ] && ! program_takes uninstaller "$argument"; then
            fault "$document" "zembrali-uninstall.exe takes no '$argument': $line"
        fi
        ;;
    pm2.cmd)
        installer_installs_pm2 || fault "$document" "the installer installs no PM2: $line"
        ;;
    *)
        [[ $windows_commands == *" $program "* ]] || fault "$document" "unknown Windows command '$program': $line"
        ;;
    esac
}

check_linux_command() {
    local document=$1 line=$2 word
    # Settings before the command (NAME=value ...) are no command.
    for word in $line; do
        [[ $word =~ ^[A-Z_][A-Z0-9_]*= ]] && continue
        break
    done
    if [[ $word == */* ]]; then
        [ -f "$word" ] && [ -x "$word" ] || fault "$document" "no executable $word in the project: $line"
    elif [ "$word" = cd ]; then
        read -r _ word _ <<<"$line"
        [ -d "$word" ] || fault "$document" "no folder $word in the project: $line"
    elif [[ $base_commands == *" $word "* ]]; then
        :
    elif [ -n "${linux_command_package[$word]:-}" ]; then
        grep -qw -- "${linux_command_package[$word]}" tools/install-build-tools.sh ||
            fault "$document" "$word: the set-up does not install ${linux_command_package[$word]}: $line"
    else
        fault "$document" "unknown command '$word': $line"
    fi
}

check_code_blocks() {
    local document=$1 number=0 kind= line command
    while IFS= read -r line; do
        number=$((number + 1))
        if [[ $line == '```'* ]]; then
            if [ -z "$kind" ]; then
                kind=${line#\`\`\`}
                case $kind in
                sh | bat | text) ;;
                *) fault "$document:$number" "a code block without sh, bat or text"; kind=text ;;
                esac
            else
                kind=
            fi
            continue
        fi
        [ -z "$kind" ] && continue
        command=$line
        if [ "$kind" = sh ]; then
            command=${command%%#*}
        fi
        command=$(printf '%s' "$command" | sed -e 's/^ *//' -e 's/ *$//')
        [ -z "$command" ] && continue
        case $kind in
        sh) check_linux_command "$document:$number" "$command" ;;
        bat) check_windows_command "$document:$number" "$command" ;;
        esac
    done <"$document"
    [ -z "$kind" ] || fault "$document" "a code block that never ends"
}

# A test named Suite.Case (or Suite.Case/Parameter) is a TEST, TEST_F or TEST_P
# of the suites under tests/.
test_exists() {
    local suite=${1%%.*} name=${1#*.}
    name=${name%%/*}
    grep -qE "TEST(_F|_P)?\( *$suite, *$name *\)" tests/*.cpp
}

check_inline_code() {
    local document=$1 code path
    while IFS= read -r code; do
        code=${code#\`}
        code=${code%\`}
        if [[ $code =~ ^[A-Z][A-Za-z0-9]*\.[A-Z][A-Za-z0-9_]*(/[A-Za-z0-9_]+)?$ ]]; then
            test_exists "$code" || fault "$document" "no test $code"
            continue
        fi
        path=${code%% *}
        case $path in
        *'<'* | build/*) continue ;;
        ./* | .ci/* | cmake/* | docs/* | event_log/* | launcher/* | pm2/* | script/* | service/* | tests/* | \
            tools/* | uninstaller/* | win32_helpers/*) ;;
        *) continue ;;
        esac
        # A pattern such as tests/harness/cashier_pc.* names the files it matches.
        compgen -G "$path" >/dev/null || fault "$document" "no $path in the project"
    done < <(grep -oE '`[^`]+`' "$document")
}

for document in "${documents[@]}"; do
    while IFS= read -r link; do
        target=${link#*](}
        check_link "$document" "${target%)}"
    done < <(grep -oE '\]\([^) ]+\)' "$document")
    check_code_blocks "$document"
    check_inline_code "$document"
done

if [ "$faults" -gt 0 ]; then
    echo "$faults faults in the documents"
    exit 1
fi
echo "documents: ${#documents[@]} pages, their links, commands, paths and tests checked"
