// DIR/epaperd.conf: the watched folder's options, one `name = value` a line
// by epaper_show's names (as the query parameters), `#` starting a comment.
#pragma once

#include <string>
#include <string_view>

#include "job_options.h"

namespace epaperd {

// The options the text gives over the defaults. On a mistake returns false
// with one line naming the line ("line 3: --fit takes contain, cover or
// stretch, not 'x'") and leaves `options` alone.
bool parse_conf(std::string_view text, JobOptions& options, std::string& error);

}  // namespace epaperd
