# Sourced by the scripts that run Wine themselves: exports tests/wine.env's settings, but
# for those the caller has set already (a WINEDEBUG that asks for a trace, say).
#
#   wine_env=DIR/tests/wine.env; . DIR/tests/wine-env.sh
while IFS='=' read -r wine_setting wine_value; do
    case $wine_setting in
    '' | '#'*) continue ;;
    esac
    if eval "[ -z \"\${$wine_setting+set}\" ]"; then
        export "$wine_setting=$wine_value"
    fi
done < "$wine_env"
unset wine_setting wine_value
