#include "features/cloud/cloud_config.h"

// Compiled with the build's own cloud address and key (see tavrin_add_build_settings), apart
// from the rest of the cloud code, so a deployment's values recompile this file alone.

namespace Tavrin::Cloud {

CloudConfig cloudConfigFromSettings()
{
    const auto setting = [](const char* name, const char* compiled) {
        const QString value = qEnvironmentVariable(name);
        return value.isEmpty() ? QString::fromUtf8(compiled) : value;
    };
    CloudConfig config;
    config.projectUrl = setting("TAVRIN_CLOUD_URL", TAVRIN_DEFAULT_CLOUD_URL);
    while (config.projectUrl.endsWith(u'/'))
        config.projectUrl.chop(1);
    config.publishableKey = setting("TAVRIN_CLOUD_KEY", TAVRIN_DEFAULT_CLOUD_KEY).trimmed();
    return config;
}

} // namespace Tavrin::Cloud
