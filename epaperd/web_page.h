// The page epaperd serves at GET /: one HTML file, its script and style inlined.
#pragma once

#include <string_view>

namespace epaperd {

// The page's whole HTML, embedded at build time from epaperd/page/index.html.
std::string_view web_page_html();

}  // namespace epaperd
