#include "GameLibrary.h"

namespace korel::game {

// Empty: the registrations are the library's static initialisers, which ran when it loaded.
void EnsureRegistered() {}

}  // namespace korel::game
