// The page's bytes come from a file the build writes from
// epaperd/page/index.html (embed_file.cmake): a byte array, so no character
// of the page needs escaping.
#include "web_page.h"

namespace {
#include "web_page_bytes.inc"
}  // namespace

namespace epaperd {

std::string_view web_page_html() { return {reinterpret_cast<const char*>(kWebPageBytes), sizeof kWebPageBytes}; }

}  // namespace epaperd
