#!/usr/bin/env bash
# Runs the README's Emacs recipe, as it stands there, as the init.el of an
# Emacs started on a terminal (so that it reads init.el and activates the
# packages, elpa-eglot among them, as a user's Emacs does): M-x eglot in a
# config.json with a trailing comma must bring that fault's diagnostic into
# flymake.
# usage: lsp_eglot_recipe_test.sh KESTRUM_CONFIG_TOOL README
set -euo pipefail
tool=$1
readme=$2
command -v emacs >/dev/null || { echo "emacs not found: apt-get install emacs-nox elpa-eglot" >&2; exit 1; }
command -v script >/dev/null || { echo "script (bsdutils) not found" >&2; exit 1; }
jail=$(mktemp -d)
trap 'rm -rf "$jail"' EXIT
export HOME=$jail XDG_CONFIG_HOME=$jail/config XDG_DATA_HOME=$jail/data XDG_STATE_HOME=$jail/state \
       XDG_CACHE_HOME=$jail/cache
# The recipe runs kestrum-config from PATH.
mkdir -p "$jail/bin" "$jail/.emacs.d" "$jail/kestrum"
ln -s "$(cd "$(dirname "$tool")" && pwd)/$(basename "$tool")" "$jail/bin/kestrum-config"
export PATH=$jail/bin:$PATH
# The indented block from its first line to the blank line that ends it.
awk '/^      ;; kestrum-config lsp, for kestrum/ { on = 1 }
     on { if ($0 == "") exit; sub(/^      /, ""); print }' "$readme" >"$jail/.emacs.d/init.el"
grep -q 'eglot-server-programs' "$jail/.emacs.d/init.el" || { echo "no Emacs recipe found in $readme" >&2; exit 1; }
# No native compilation in the background of a fresh home: it would outlast
# the test and spend its time.
printf '(setq native-comp-deferred-compilation nil)\n' >"$jail/.emacs.d/early-init.el"
printf '{"logLevel": "x",}\n' >"$jail/kestrum/config.json"
printf '{"other": 1}\n' >"$jail/kestrum/other.json"
printf 'const a = 1;\n' >"$jail/kestrum/app.js"
# The check writes what it saw to result (its first line PASS or FAIL), then
# leaves Emacs; a bound of its own ends a prompt that nobody answers.
cat >"$jail/check.el" <<'ELISP'
(defvar check-result (expand-file-name "result" (getenv "JAIL")))
(defun check-finish (verdict detail)
  (with-temp-file check-result
    (insert verdict "\n" detail "\n--- *Messages*\n")
    (when (get-buffer "*Messages*")
      (insert (with-current-buffer "*Messages*" (buffer-string)))))
  (kill-emacs (if (equal verdict "PASS") 0 1)))
(defun check-texts ()
  (mapconcat #'flymake-diagnostic-text
             (and (bound-and-true-p flymake-mode) (flymake-diagnostics)) "\n"))
;; The recipe starts its server without asking: a question means eglot did
;; not take the recipe's server for this file.
(add-hook 'minibuffer-setup-hook
          (lambda () (check-finish "FAIL" (format "M-x eglot asked: %s" (buffer-string)))))
(run-at-time 20 nil (lambda ()
                      (check-finish "FAIL" (format "no diagnostic in 20 s; flymake has:\n%s"
                                                   (with-current-buffer "config.json" (check-texts))))))
(find-file (expand-file-name "kestrum/config.json" (getenv "JAIL")))
(condition-case err
    (call-interactively #'eglot)
  (error (check-finish "FAIL" (format "M-x eglot: %s" (error-message-string err)))))
(while (not (string-match-p "\\[trailing-comma\\]" (check-texts)))
  (accept-process-output nil 0.05))
;; Other JSON and JavaScript beside it keep out of kestrum's server.
(let ((texts (check-texts)))
  (dolist (name '("other.json" "app.js"))
    (find-file (expand-file-name (concat "kestrum/" name) (getenv "JAIL")))
    (when (eglot-current-server)
      (check-finish "FAIL" (format "%s is managed by kestrum's server" name))))
  (check-finish "PASS" texts))
ELISP
# Emacs on a terminal of its own; its screen is of no interest.
JAIL=$jail TERM=xterm timeout 40 script -qec "emacs -nw -l $jail/check.el" /dev/null </dev/null >/dev/null 2>&1 ||
  true
[[ -s $jail/result ]] || { echo "lsp_eglot_recipe_test: Emacs left no result" >&2; exit 1; }
if [[ $(head -n 1 "$jail/result") != PASS ]]; then
  sed 's/^/lsp_eglot_recipe_test: /' "$jail/result" >&2
  exit 1
fi
sed -n '2,/^--- \*Messages\*$/p' "$jail/result" | sed '$d'
