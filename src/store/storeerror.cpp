#include "store/storeerror.h"

TStoreError::TStoreError(const QString &message)
    : std::runtime_error(message.toStdString()), m_message(message)
{
}
