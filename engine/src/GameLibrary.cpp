// Anchor of the system's library, so that it exists before any of its folders hold code.
namespace korel::detail {
int GameLibraryAnchor() { return 0; }
}
