# Sourced by the e2e scripts. A test that cannot run because a tool is missing skips on a
# developer's machine (exit 77, which CTest shows as skipped) and fails under CI (CI=true),
# naming the install step, so a machine that lacks a tool can never pass unseen.
#   missing_tool "<what is missing and what it stops>" "<the install step>"
missing_tool() {
  local why=$1 install=$2
  case "${CI:-}" in
    true | TRUE | True | 1)
      echo "FAIL: $why; CI=true, so a missing tool fails: $install"
      exit 1
      ;;
  esac
  echo "SKIP: $why ($install)"
  exit 77
}

# The browser tests' tools: Emscripten to build the web version, Chromium and Node.js to
# play it.
need_web_tools() {
  local tool package
  for tool in emcc chromium node npm; do
    command -v "$tool" >/dev/null 2>&1 && continue
    case "$tool" in
      emcc) package=emscripten ;;
      chromium) package=chromium ;;
      *) package="nodejs npm" ;;
    esac
    missing_tool "$tool is not installed, so the web build cannot be tested in a browser" \
      "sudo apt-get install -y $package (or scripts/deps --install)"
  done
}
