/*
 * Lets a header name the record classes and pass them by shared pointer without including their
 * definitions, so records that refer to one another need no include cycle. Code that creates a
 * record or uses its members still needs the class definition.
 */
#pragma once
// The record classes of a book, declared ahead, and the shared pointers they are
// handed around in.

#include <memory>

class BWProject;
// Declared without a pointer alias, unlike the other classes here.
class BWProjectConfig;
class BWDocSource;
class BWPage;
class BWEntity;
class BWLink;
class BWButton;
class BWVideo;
class BWAudio;
class BWGallery;
class BWGalleryPicture;
class BWAction;
class BWBookmark;
class BWContent;

using BWProjectPtr = std::shared_ptr<BWProject>;
using BWDocSourcePtr = std::shared_ptr<BWDocSource>;
using BWPagePtr = std::shared_ptr<BWPage>;
using BWEntityPtr = std::shared_ptr<BWEntity>;
using BWLinkPtr = std::shared_ptr<BWLink>;
using BWButtonPtr = std::shared_ptr<BWButton>;
using BWVideoPtr = std::shared_ptr<BWVideo>;
using BWAudioPtr = std::shared_ptr<BWAudio>;
using BWGalleryPtr = std::shared_ptr<BWGallery>;
using BWGalleryPicturePtr = std::shared_ptr<BWGalleryPicture>;
using BWActionPtr = std::shared_ptr<BWAction>;
using BWBookmarkPtr = std::shared_ptr<BWBookmark>;
using BWContentPtr = std::shared_ptr<BWContent>;
