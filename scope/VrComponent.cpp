/*
 * Gives the non-visual base its Qt parent, which deletes it, and its version text.
 */
#include "VrComponent.h"

namespace kz {

TVrComponent::TVrComponent(QObject* owner) : QObject(owner), version_(QStringLiteral("1.3")) {}

TVrComponent::~TVrComponent() = default;

} // namespace kz
