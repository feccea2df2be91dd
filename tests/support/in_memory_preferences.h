#pragma once

#include "core/preferences.h"

#include <QMap>

namespace Tavrin::Testing {

class InMemoryPreferences final : public Preferences
{
public:
    QMap<QString, QVariant> values;
    int writes = 0;

    QVariant value(const QString& key) const override { return values.value(key); }
    void setValue(const QString& key, const QVariant& value) override
    {
        values.insert(key, value);
        ++writes;
    }
    void remove(const QString& key) override
    {
        values.remove(key);
        ++writes;
    }
};

} // namespace Tavrin::Testing
