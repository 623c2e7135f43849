// Keeps the tool's library non-empty while its sources are being added.
namespace qeltexture { int brindleCompareCoreAnchor = 0; }
