// The Linux half's one setting: read from the environment as the start-up recorded it
// (process.hpp), without a copy.
#include "process.hpp"
#include "platform.hpp"

#include <string_view>

Setting read_setting(const char* name) {
    const std::string_view wanted(name);
    for (const char* const* variable = process_start.environment;
         variable != nullptr && *variable != nullptr; ++variable) {
        std::string_view value(*variable);
        if (value.size() > wanted.size() && value.starts_with(wanted) &&
            value[wanted.size()] == '=') {
            value.remove_prefix(wanted.size() + 1);
            if (value.empty()) {
                break;
            }
            return {Setting::State::value, value};
        }
    }
    return {Setting::State::unset_or_empty, {}};
}
