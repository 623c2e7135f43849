// Keeps the texture library non-empty while its sources are being added.
namespace qeltexture { int qeltextureAnchor = 0; }
