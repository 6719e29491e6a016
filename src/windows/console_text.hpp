// The report as the Windows half hands it to a console (write.cpp), declared apart from
// the seam (platform.hpp) for the unit tests, which check it.
#pragma once

#include <string_view>

// `report` in UTF-16, for a console, which shows UTF-16 right whatever its code page; the
// units are held in static storage until the next call. A report never has more
// UTF-16 units than UTF-8 bytes, so the whole of it is converted, and written in one call.
std::wstring_view console_text(std::string_view report);
