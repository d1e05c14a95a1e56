#!/usr/bin/env bash
# Checks that the test suite notices faults: applies each change listed below
# to a copy of the sources (found by its text, not by line number), builds the
# copy, runs the suite and expects at least one test to fail; then puts the
# file back before the next change. Run by hand, not by CTest or CI; the
# sources themselves are never touched.
# Usage: tests/mutation_check.sh [JOBS [TIMEOUT_SECONDS]]
# Prints one line a change: "caught by" and the failing tests, "NOT CAUGHT",
# "GONE" when its text is not in the file (once, exactly) or "NO BUILD".
# Exits 0 when every change was caught.
set -uo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
jobs=${1:-6}
timeout=${2:-120}
work=$(mktemp -d "${TMPDIR:-/tmp}/kestrum-mutation-XXXXXX")
trap 'rm -rf "$work"' EXIT

# Each change: the file, the text to find (exactly once) and what replaces it.
changes=(
  src/file.cpp
  'if (fd < 0) return ioFailure(errno);'
  'if (fd <= 0) return ioFailure(errno);'

  src/json_reader.cpp
  'if (cp < 0x80) {'
  'if (cp < 0x81) {'

  src/json_reader.cpp
  'end - p >= 3 && p[0] == 0xE2'
  'end - p >= 3 || p[0] == 0xE2'

  src/json_grammar.hpp
  'u << 3 | u << 4'
  'u << 3 & u << 4'

  src/json_grammar.hpp
  'u >> 61'
  'u >> 62'

  src/json_grammar.hpp
  $'++p;\n    if (p == end || !isSpace(*p)) return p;'
  $'++p;\n    if (p == end && !isSpace(*p)) return p;'

  src/json_grammar.hpp
  'if (done >= Scan::kWidth) {'
  'if (done > Scan::kWidth) {'

  src/json_grammar.hpp
  $'skipSpace<Scan, Index>(index, begin, p, end);\n        if (p == end || *p != \':\') return reject(s, p, kExpectedColon);'
  $'skipSpace<Scan, Index>(index, begin, p, end);\n        if (p != end || *p != \':\') return reject(s, p, kExpectedColon);'

  src/kernel_sse2.cpp
  $'load(p + 16 * quarter);\n            const __m128i u = eq<\'u\'>(v);'
  $'load(p - 16 * quarter);\n            const __m128i u = eq<\'u\'>(v);'

  src/avx2_blocks.hpp
  "bits(eq<'e'>(_mm256_or_si256(v, splat<0x20>())))"
  "bits(eq<'e'>(_mm256_or_si256(v, splat<0x1F>())))"

  src/json_grammar.hpp
  'if (p != end && isDigit(*p)) return fail(s, p, kLeadingZero);'
  'if (p == end && isDigit(*p)) return fail(s, p, kLeadingZero);'

  src/json_grammar.hpp
  'if (end - p >= 3 && std::memcmp(p, "\xEF\xBB\xBF", 3) == 0)'
  'if (end - p >= 4 && std::memcmp(p, "\xEF\xBB\xBF", 3) == 0)'

  # Reads that fail, are interrupted or leave a descriptor to a child.
  src/file.cpp
  '} while (n < 0 && errno == EINTR);'
  '} while (n < 0);'

  src/file.cpp
  '} while (n < 0 && errno == EINTR);'
  '} while (n < 0 && errno == EAGAIN);'

  src/file.cpp
  'O_RDONLY | O_CLOEXEC | O_NOCTTY'
  'O_RDONLY | O_NOCTTY'

  # Reads outside the document.
  src/json_grammar.hpp
  'if (end - p >= 3 && std::memcmp(p, "\xEF\xBB\xBF", 3) == 0)'
  'if (end - p >= 2 && std::memcmp(p, "\xEF\xBB\xBF", 3) == 0)'

  src/key_match.hpp
  'loadWord(begin + (n > 16 ? 8 : 0))'
  'loadWord(begin - (n > 16 ? 8 : 0))'

  src/json_grammar.hpp
  '    while (end - p >= 8) {'
  '    while (end - p >= 7) {'

  src/json_grammar.hpp
  'if (std::size_t(end - p) < Scan::kNumberWidth) return nullptr;'
  'if (std::size_t(end - p) < Scan::kNumberWidth / 2) return nullptr;'

  # The kernel chosen for a CPU, and for KESTRUM_KERNEL.
  src/kernel_select.cpp
  'all(ebx, bit_AVX512F | bit_AVX512BW)'
  'all(ebx, bit_AVX512F)'

  src/kernel_select.cpp
  'all(ebx, bit_AVX2 | bit_BMI | bit_BMI2)'
  'all(ebx, bit_AVX2 | bit_BMI)'

  src/kernel_select.cpp
  'all(features.xcr0, 0x6)'
  'all(features.xcr0, 0x4)'

  src/kernel_select.cpp
  '? ScanKernel::avx512'
  '? ScanKernel::avx2'

  src/kernel_select.cpp
  'if (kNames[i] == name) return ScanKernel(std::min(int(i), int(widest)));'
  'if (kNames[i] == name) return widest;'

  # A byte beside the digits of a number, and an escape at the very end.
  src/kernel_sse2.cpp
  "bits(eq<'e'>(_mm_or_si128(v, splat<0x20>())))"
  "bits(within<'d', 1>(_mm_or_si128(v, splat<0x20>())))"

  src/json_grammar.hpp
  'if (end - p < 2) return fail(s, end, kUnterminatedString);'
  'if (end - p <= 2) return fail(s, end, kUnterminatedString);'

  # The home from the password database.
  src/system_facts.cpp
  '(std::size_t(1) << 20)'
  '(std::size_t(1) << 10)'

  src/system_facts.cpp
  '(std::size_t(1) << 20)'
  '(std::size_t(1) << 30)'

  src/system_facts.cpp
  $'found->pw_dir[0] == \'\\0\''
  $'found->pw_dir[1] == \'\\0\''

  # Texts decoded into a reused record.
  src/json_reader.cpp
  'if (raw <= TextOut::kCapacity / 3) {'
  'if (raw < TextOut::kCapacity / 3) {'

  src/json_reader.cpp
  'if (raw <= TextOut::kCapacity / 3) {'
  'if (raw <= TextOut::kCapacity / 2) {'

  # The reader names the top-level keys that may be misspelt.
  src/json_grammar.hpp
  'if (noteDepth == SIZE_MAX && s.otherKeys != nullptr)'
  'if (noteDepth == SIZE_MAX && s.otherKeys != nullptr && depth == 0)'

  src/syntax/edits.cpp
  'if (!all) selecting.erase(selecting.begin(), selecting.end() - 1);'
  'if (!all) selecting.erase(selecting.begin() + 1, selecting.end());'

  src/syntax/edits.cpp
  '&& !endsWithComma'
  '&& endsWithComma'

  src/syntax/edits.cpp
  'if (byte < 0x20) {'
  'if (byte < 0x1f) {'

  src/syntax/format.cpp
  'gap = " ";'
  'gap = "";'

  # Where a finding ends (check --json, SARIF's region).
  src/diagnostics/engine.cpp
  'return tree.nodeEnd(syntax::innermostNode(tree, syntax::tokenAt(tree, at)));'
  'return tree.nodeBegin(syntax::innermostNode(tree, syntax::tokenAt(tree, at))) + 1;'

  src/json_reader.cpp
  'std::size_t(valueEnd - s.begin), kind, wanted});'
  'std::size_t(valueEnd - 1 - s.begin), kind, wanted});'

  src/diagnostics/characters.hpp
  "while (i < d.size() && d[i] != '\"') i += d[i] == '\\\\' ? 2 : 1;"
  "while (i < d.size() && d[i] != '\"') ++i;"

  src/diagnostics/faults.cpp
  '} else if (const std::size_t comment = kind == "unmatched-closer" ? commentWidth(d.substr(from, end - from)) : 0) {'
  '} else if (const std::size_t comment = 0) {'

  # The last bytes of a document, read through diagnose.
  src/diagnostics/characters.hpp
  'line.starts_with(marker) && (line.size() == 7 ||'
  'line.starts_with(marker) && (line.size() == 6 ||'

  # Advice on the rarer paths.
  src/diagnostics/hints.cpp
  'for (const char ch : space->name) name.push_back(lower(ch));'
  'for (const char ch : space->name) name.push_back(ch);'

  src/diagnostics/hints.cpp
  $'const bool closed = ctx.lastByte(d) == \'"\' || ctx.lastByte(d) == \'}\' ||'
  $'const bool closed = ctx.lastByte(d) == \'"\' || ctx.lastByte(d) == \']\' ||'

  src/diagnostics/hints.cpp
  '    for (std::size_t i = open + 1; i < last; ++i) {'
  '    for (std::size_t i = open + 1; i <= last; ++i) {'

  src/diagnostics/engine.cpp
  '            draft.d.hint = "keep one of the two members";'
  '            draft.d.hint = m.stored ? "keep one of the two members" : "";'

  src/diagnostics/text_fixes.cpp
  $'    fix->safety = FixSafety::unsafe;\n    return last_ + 1;'
  $'    fix->safety = FixSafety::safe;\n    return last_ + 1;'

  # Repair decisions: a text that starts like \\server is a path.
  src/diagnostics/text_fixes.cpp
  'head.starts_with("\\\\") && (isLetter(head[2]) || isDigit(head[2]));'
  'head.starts_with("\\\\") && isDigit(head[2]);'

  # Carets after a wide character and after a stray continuation byte.
  tools/check/render.cpp
  'columns = (c & 0xC0) == 0x80 ? 0 : 1;'
  'columns = (c & 0xC0) == 0x80 ? 1 : 1;'

  tools/check/display_width.cpp
  '{0x1F0CF, 0x1F0CF}'
  '{0x1F0D0, 0x1F0D0}'

  # The width table against the C library's wcwidth.
  tools/check/display_width.cpp
  '    {0x4DC0, 0x4DFF},   // Yijing hexagram symbols'
  '    {0x4DC0, 0x4DBF},   // Yijing hexagram symbols'

  # Colours that leave something behind once taken out.
  tools/check/render.cpp
  'std::string_view reset() const { return (*this)("\x1b[0m"); }'
  'std::string_view reset() const { return (*this)("\x1b[0"); }'

  # Places that fix names, in the original's lines.
  tools/fix/fix_report.cpp
  'out += "line " + std::to_string(lineNumber) + ", column " +'
  'out += "line " + std::to_string(named.line) + ", column " +'

  # A flush of fix --write's temporary file that fails.
  tools/fix/safe_write.cpp
  'if (::fsync(fd) != 0) return {errno, "flushing the temporary file"};'
  '(void)::fsync(fd);'

  # CI formats: GitLab's fingerprints of alike findings, JUnit's summary.
  tools/formats/format_gitlab.cpp
  'const std::size_t occurrence = seen[{path, f.rule, f.message}]++;'
  'const std::size_t occurrence = seen[{path, f.rule, f.message}];'

  tools/formats/format_junit.cpp
  'if (problemCount > 1) summary'
  'if (problemCount > 0) summary'

  # The language server, over its pipes.
  tools/lsp/lsp_command.cpp
  'return server.shutDown() ? 0 : 1;'
  'return server.shutDown() ? 0 : 0;'

  tools/lsp/completion.cpp
  'enum CompletionKind { kProperty = 10, kValue = 12 };'
  'enum CompletionKind { kProperty = 5, kValue = 12 };'

  # show without --program searches as the kestrum beside the tool.
  tools/cli/kestrum_config.cpp
  '    const std::string beside = joinPath({directoryOf(self), "kestrum"});'
  '    const std::string beside = "kestrum";'

  # Completions and the manual.
  completion/kestrum-config.bash
  '            [[ $mode == no && $format != json ]] && offer+=" --diff"'
  '            [[ $mode == no ]] && offer+=" --diff"'

  man/kestrum-config.1
  $'.TP\n.B \\-\\-stdio\nFor'
  $'.TP\nFor'

  # A file read into a buffer of its size; DEL is UTF-8.
  src/file.cpp
  'if (S_ISREG(st.st_mode) && st.st_size > 0) guess = std::size_t(st.st_size);'
  'if (S_ISREG(st.st_mode) && st.st_size > 0) guess = 0;'

  src/utf8.hpp
  $'    if (c < 0x80) return 1;\n    std::size_t tail;'
  $'    if (c < 0x7F) return 1;\n    std::size_t tail;'

  # A reload that takes the lock once a setting: a torn record.
  src/reload.cpp
  $'    const std::lock_guard<std::mutex> hold(live.executionLock);\n    swapSettings(live, fresh);'
  $'    for (std::size_t i = 0; i < kSettingCount; ++i) {\n        const std::lock_guard<std::mutex> hold(live.executionLock);\n        const auto setting = static_cast<Setting>(i);\n        if (isBoolean(setting)) std::swap(live.WebserverSecure, fresh.WebserverSecure);\n        else textSetting(live, setting).swap(textSetting(fresh, setting));\n    }'
)

# Copies the sources (no build trees, no git metadata) and builds them once.
mkdir -p "$work/src"
tar -C "$root" --exclude=./build --exclude=./.git -cf - . | tar -C "$work/src" -xf -
if ! cmake -S "$work/src" -B "$work/build" -DCMAKE_BUILD_TYPE=Release >"$work/configure.log" 2>&1 ||
   ! cmake --build "$work/build" -j "$jobs" >"$work/build.log" 2>&1; then
  echo "the unchanged sources do not build: see $work/build.log" >&2
  trap - EXIT
  exit 2
fi
if ! (cd "$work/build" && ctest -j "$jobs" --timeout "$timeout" >"$work/ctest.log" 2>&1); then
  echo "the suite fails without any change:" >&2
  grep -E '\*\*\*|Failed' "$work/ctest.log" >&2
  exit 2
fi

# Replaces the one occurrence of $2 in file $1 with $3; fails unless there is
# exactly one.
replace_once() {
  FIND=$2 REPLACE=$3 python3 - "$1" <<'EOF'
import os, sys
path = sys.argv[1]
find, replace = os.environ["FIND"], os.environ["REPLACE"]
text = open(path, encoding="utf-8").read()
if text.count(find) != 1:
    sys.exit(1)
open(path, "w", encoding="utf-8").write(text.replace(find, replace))
EOF
}

missed=0
for ((i = 0; i < ${#changes[@]}; i += 3)); do
  file=${changes[i]} find=${changes[i + 1]} replace=${changes[i + 2]}
  label="$file: ${find//$'\n'/ } -> ${replace//$'\n'/ }"
  label=${label//  / }
  if ! replace_once "$work/src/$file" "$find" "$replace"; then
    echo "GONE        $label"
    missed=$((missed + 1))
    continue
  fi
  if ! cmake --build "$work/build" -j "$jobs" >"$work/build.log" 2>&1; then
    echo "NO BUILD    $label"
    missed=$((missed + 1))
  elif (cd "$work/build" && ctest -j "$jobs" --timeout "$timeout" >"$work/ctest.log" 2>&1); then
    echo "NOT CAUGHT  $label"
    missed=$((missed + 1))
  else
    # Skipped tests (the real files are not beside the copy) are listed too.
    failing=$(sed -n -e '/(Skipped)$/d' -e 's/^[[:space:]]*[0-9]* - \(.*\) (.*)$/\1/p' "$work/ctest.log")
    echo "caught      $label"
    echo "            by $(echo "$failing" | wc -l) test(s): $(echo "$failing" | head -n 6 | tr '\n' ' ')"
  fi
  cp "$root/$file" "$work/src/$file"
done
echo "$(( ${#changes[@]} / 3 - missed )) of $(( ${#changes[@]} / 3 )) changes caught"
[ "$missed" -eq 0 ]
