/*
 * Routes each set, touch and release the owner receives through Record, which appends the edit and
 * its thread under one mutex. Edits reads under the same mutex.
 */
#include "RecordingOwner.h"

AAX_Result RecordingOwner::SetParameterNormalizedValue(AAX_CParamID id, double value)
{
    return Record("set", id, value);
}

AAX_Result RecordingOwner::TouchParameter(AAX_CParamID id)
{
    // Touch and release record a value of 0.
    return Record("touch", id, 0);
}

AAX_Result RecordingOwner::ReleaseParameter(AAX_CParamID id)
{
    return Record("release", id, 0);
}

std::vector<std::pair<std::string, double>> RecordingOwner::Edits() const
{
    std::lock_guard lock(mMutex);
    std::vector<std::pair<std::string, double>> values;
    for (const Edit& edit : edits)
        if (edit.what == "set")
            values.emplace_back(edit.id, edit.value);
    return values;
}

AAX_Result RecordingOwner::Record(const char* what, AAX_CParamID id, double value)
{
    std::lock_guard lock(mMutex);
    edits.push_back({what, id, value});
    // editThreads is a set, so each thread appears once however many edits it sent.
    editThreads.insert(std::this_thread::get_id());
    return AAX_SUCCESS;
}
