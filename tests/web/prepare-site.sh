# Sourced by the web tests of tests/e2e: checks their tools (a missing one skips, or fails
# under CI=true: see tests/e2e/lib/missing_tool.bash), builds the web version when it is
# missing or out of date, and installs the npm packages of the folder given from its lock
# file.
#   source tests/web/prepare-site.sh <package folder>
eradash_prepare_site() {
    local packages=$1
    source tests/e2e/lib/missing_tool.bash
    need_web_tools
    echo "building the web version (scripts/web-build)"
    scripts/web-build --quiet
    node web/tools/make-site.js --sizes build/web/site | tail -1
    if [ ! -f "$packages/node_modules/.package-lock.json" ]; then
        echo "installing the packages of $packages/package-lock.json"
        (cd "$packages" && npm ci --no-audit --no-fund --loglevel=error)
    fi
}
eradash_prepare_site "$@"
