// A job's options by epaper_show's names, as text from a query string or
// epaperd.conf: the picture's (rotate, fit, dither, levels, contrast, inks)
// and the refresh's (fast, refresh=full|fast|partial).
#pragma once

#include <map>
#include <string>
#include <string_view>

#include <epaper/picture.hpp>

namespace epaperd {

enum class RefreshKind { Full, Fast, Partial };
const char* refresh_name(RefreshKind kind) noexcept;

struct JobOptions {
    epaper::LoadOptions load;
    RefreshKind refresh = RefreshKind::Full;
    // The options as given, name to value, to report and keep with the job.
    std::map<std::string, std::string> given;
};

// Sets one option; on a mistake returns false with epaper_show's message
// ("--fit takes contain, cover or stretch, not 'x'") or ours for the
// refresh's, and leaves `options` as they were.
bool set_job_option(JobOptions& options, std::string_view name, std::string_view value, std::string& error);

// Sets the options of a URL's query ("fit=cover&dither=none&fast"), each
// name and value percent-decoded ('+' a space), a name given twice taken
// last. With `refresh_only` only fast and refresh are taken (a clear). On a
// mistake returns false with one message, `options` as they were.
bool set_query_options(JobOptions& options, std::string_view query, bool refresh_only, std::string& error);

}  // namespace epaperd
