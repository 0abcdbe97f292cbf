#!/usr/bin/env bash
# Times the rebranding of a string set shaped like Chromium's:
#
#   bench/replace_bench.sh [GRDS] [PARTS_PER_GRD] [MESSAGES] [LOCALES]
#
# Defaults: 40 .grd files, each including 6 .grdp parts (280 grit files),
# 40,000 messages spread over them (a fifth naming Chromium, some with
# placeholders, meanings or protected words), and 60 locales: one .xtb per
# .grd and locale (2,400 files, a translation of every message), about
# 250 MB in all, committed to git as a checkout has them. The workspace is
# made under $BENCH_DIR (default: a fresh temporary directory) and reused
# when it already holds one of that shape. The orvo binary is $ORVO, else
# build/orvo.
#
# Times (wall, and the CPU time of orvo and its git runs, which a loaded
# machine does not stretch), with the peak resident memory of the largest
# process (orvo or one of its git runs):
#   1. `orvo replace` on the pristine tree (every file read, most rewritten);
#   2. `orvo replace` again (nothing changed: nothing to read);
#   3. `orvo replace --revert`;
# and checks that the revert left the tree as git has it. Run it niced on a
# shared machine:  nice -n 10 bash bench/replace_bench.sh
set -euo pipefail

grds=${1:-40}
parts=${2:-6}
messages=${3:-40000}
locales=${4:-60}
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=bench/lib.sh
source "$here/lib.sh"
bench_orvo
[[ -x /usr/bin/time ]] || { echo "needs /usr/bin/time (Debian package time)" >&2; exit 1; }
command -v python3 >/dev/null || { echo "needs python3 to generate the string set" >&2; exit 1; }

base=${BENCH_DIR:-$(mktemp -d /tmp/orvo-replace-bench.XXXXXX)}
ws=$base/strings-$grds-$parts-$messages-$locales
if [[ ! -f $ws/.generated ]]; then
  echo "generating $grds .grd files with $parts parts each, $messages messages, $locales locales in $ws ..."
  start=$SECONDS
  rm -rf "$ws"
  mkdir -p "$ws/src/orvo"
  : >"$ws/.gclient"
  python3 - "$ws/src" "$grds" "$parts" "$messages" "$locales" <<'PY'
import hashlib, os, random, sys

src, grds, parts, messages, locales = sys.argv[1], *map(int, sys.argv[2:])
rng = random.Random(7)
words = ("settings profile sync password bookmark download history tab window extension privacy "
         "security search address bar page site cookie data account device update restart open close "
         "manage show hide allow block clear browsing default browser new incognito guest").split()

def fp(text):
    v = int(hashlib.md5(text.encode()).hexdigest()[:16], 16)
    return v - (1 << 64) if v >> 63 else v

def message_id(text, meaning=""):
    f = fp(text)
    if meaning:
        f = fp(meaning) + (f << 1) + (1 if f < 0 else 0)
    return f & 0x7FFFFFFFFFFFFFFF

def esc(s):
    return s.replace("&", "&amp;").replace("<", "&lt;").replace(">", "&gt;")

def sentence(n):
    return " ".join(rng.choice(words) for _ in range(n)).capitalize()

langs = ["af", "am", "ar", "bg", "bn", "ca", "cs", "da", "de", "el", "en-GB", "es", "es-419", "et",
         "fa", "fi", "fil", "fr", "gu", "he", "hi", "hr", "hu", "id", "it", "ja", "kn", "ko", "lt",
         "lv", "ml", "mr", "ms", "nb", "nl", "pl", "pt-BR", "pt-PT", "ro", "ru", "sk", "sl", "sr",
         "sv", "sw", "ta", "te", "th", "tr", "uk", "vi", "zh-CN", "zh-TW", "az", "be", "bs", "cy",
         "eu", "gl", "hy", "is", "ka", "kk", "km", "ky", "lo", "mk", "mn", "my", "ne", "pa", "si"]
langs = (langs * (locales // len(langs) + 1))[:locales]
langs = [l if i < 74 else f"{l}{i}" for i, l in enumerate(langs)]

per_file = max(1, messages // (grds * (parts + 1)))
serial = 0
for g in range(grds):
    folder = os.path.join(src, "components" if g % 2 else "chrome", f"strings{g:03d}")
    os.makedirs(os.path.join(folder, "resources"), exist_ok=True)
    family = []  # (id, translation template) per message
    def messages_xml():
        global serial
        out = []
        for _ in range(per_file):
            serial += 1
            name = f"IDS_MESSAGE_{serial}"
            text = sentence(rng.randint(3, 12))
            kind = rng.random()
            if kind < 0.2:
                text = text + " in Chromium"
            elif kind < 0.23:
                text = "Chromium OS " + text.lower()
            ph = rng.random() < 0.15
            meaning = "menu" if rng.random() < 0.05 else ""
            body = esc(text) + (' <ph name="COUNT">$1<ex>3</ex></ph>' if ph else "")
            present = text + (" COUNT" if ph else "")
            where = "Chromium" if rng.random() < 0.1 else "the browser"
            attrs = f' name="{name}" desc="Shown on the {rng.choice(words)} page of {where}"'
            if meaning:
                attrs += f' meaning="{meaning}"'
            out.append(f"      <message{attrs}>\n        {body}\n      </message>\n")
            family.append((message_id(present, meaning), text.upper(), ph))
        return "".join(out)
    for p in range(parts):
        with open(os.path.join(folder, f"part{p}.grdp"), "w") as f:
            f.write('<?xml version="1.0" encoding="utf-8"?>\n<grit-part>\n' + messages_xml() + "</grit-part>\n")
    own = messages_xml()
    files = "".join(f'    <file path="resources/strings{g:03d}_{l}.xtb" lang="{l}" />\n' for l in langs)
    includes = "".join(f'      <part file="part{p}.grdp" />\n' for p in range(parts))
    with open(os.path.join(folder, f"strings{g:03d}.grd"), "w") as f:
        f.write('<?xml version="1.0" encoding="UTF-8"?>\n<grit latest_public_release="0" current_release="1">\n'
                "  <outputs>\n    <output filename=\"grit/strings.h\" type=\"rc_header\" />\n  </outputs>\n"
                f"  <translations>\n{files}  </translations>\n  <release seq=\"1\">\n    <messages>\n"
                f"{own}{includes}    </messages>\n  </release>\n</grit>\n")
    for l in langs:
        with open(os.path.join(folder, "resources", f"strings{g:03d}_{l}.xtb"), "w") as f:
            f.write(f'<?xml version="1.0" ?>\n<!DOCTYPE translationbundle>\n<translationbundle lang="{l}">\n')
            count = ' <ph name="COUNT"/>'
            for mid, text, ph in family:
                f.write(f'<translation id="{mid}">{esc(text)}{count if ph else ""} [{l}]</translation>\n')
            f.write("</translationbundle>\n")
PY
  cat >"$ws/src/orvo/orvo.yaml" <<'YAML'
project:
  name: replace-bench
replacements:
  - find: Chromium
    replace: Orvo
protect:
  - Chromium OS
YAML
  (
    cd "$ws/src"
    git init -q
    git -c user.name=bench -c user.email=bench@example.com add -A
    git -c user.name=bench -c user.email=bench@example.com commit -qm strings
  )
  touch "$ws/.generated"
  echo "generated in $((SECONDS - start)) s"
fi

cd "$ws/src"
git checkout -q -- . && rm -f orvo/.rebrand-state
echo "grit files: $(find . -name '*.grd' -o -name '*.grdp' | wc -l) .grd/.grdp, $(find . -name '*.xtb' | wc -l) .xtb," \
  "$(du -sm --exclude=.git . | cut -f1) MB"

report=$(mktemp)
trap 'rm -f "$report"' EXIT
timed() {
  local label=$1
  shift
  /usr/bin/time -f "%e %U %S %M" -o "$report" "$orvo" "$@" >"$report.out" 2>&1 || {
    echo "orvo $* failed:" >&2
    cat "$report.out" >&2
    exit 1
  }
  read -r seconds user sys kb <"$report"
  printf '| %s | %s | %.2f | %.1f |\n' "$label" "$seconds" "$(echo "$user + $sys" | bc -l)" \
    "$(echo "$kb / 1024" | bc -l)"
  tail -n 1 "$report.out" >&2
  rm -f "$report.out"
}

echo
echo "load average before: $(cut -d' ' -f1-3 /proc/loadavg)"
echo "| run | wall s | CPU s (orvo and git) | peak MB |"
echo "|---|---|---|---|"
timed "orvo replace, first run" replace
timed "orvo replace, nothing changed" replace
timed "orvo replace --revert" replace --revert
if [[ -n $(git status --porcelain --untracked-files=no) ]]; then
  echo "the revert left changes:" >&2
  git status --short | head >&2
  exit 1
fi
