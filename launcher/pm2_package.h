#pragma once

#include <string_view>

// PM2 as the service runs it: the package.json and package-lock.json under pm2/
// of the sources, exactly their bytes; generated at build time. The script
// installs exactly that tree with npm ci.
std::string_view EmbeddedPm2PackageJson();
std::string_view EmbeddedPm2PackageLock();
