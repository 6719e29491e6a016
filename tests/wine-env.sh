# Sourced by the scripts that run Wine themselves: exports tests/wine.env's settings, but
# for those the caller has set already (a WINEDEBUG that asks for a trace, say), and where
# none is set, a runtime folder beside the prefix: Wine 10's Wayland driver looks for a
# display there, and where none is set says so on the standard error that it shares with
# the exe.
#
#   export WINEPREFIX=PREFIX; wine_env=DIR/tests/wine.env; . DIR/tests/wine-env.sh
while IFS='=' read -r wine_setting wine_value; do
    case $wine_setting in
    '' | '#'*) continue ;;
    esac
    if eval "[ -z \"\${$wine_setting+set}\" ]"; then
        export "$wine_setting=$wine_value"
    fi
done < "$wine_env"
unset wine_setting wine_value
if [ -z "${XDG_RUNTIME_DIR:-}" ]; then
    mkdir -p -m 700 "$WINEPREFIX-runtime"
    export XDG_RUNTIME_DIR="$WINEPREFIX-runtime"
fi
