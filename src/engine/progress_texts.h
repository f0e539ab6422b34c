#pragma once

#include "platform/catalogue.h"

// The texts a run shows on its three status lines while it works, in one place, so that the
// window can make room for the longest of them in the language it shows. The German entries
// keep the original texts, blanks included.

namespace quarnel::progress_text {

// First line: the harvest worker.
inline constexpr Msg kCreatingLists = Msg("Creating lists");
inline constexpr Msg kListsCreated = Msg("Lists created");
inline constexpr Msg kConfigurationRead = Msg("Configuration read");
// {number}: the message base's place in the list, from 1.
inline constexpr Msg kReadingOriginsFrom = Msg("Reading origins from file {number}");
inline constexpr Msg kOriginsReadFrom = Msg("Origins read from file {number}");
inline constexpr Msg kWaiting = Msg("Waiting -");
inline constexpr Msg kPostsSeen = Msg("Posts: {count}");
inline constexpr Msg kWaitingOver = Msg("Waiting over");
inline constexpr Msg kSearchingDoubles = Msg("Searching double entries");
inline constexpr Msg kDeletingUnwanted = Msg("Deleting unwanted origins");
inline constexpr Msg kSavingOrigins = Msg("Saving origins");
inline constexpr Msg kOldOriginFileDeleted = Msg("Old origin file deleted");
inline constexpr Msg kOriginsSaved = Msg("Origins saved");
inline constexpr Msg kRemovingList = Msg("Removing the list from memory");
// {file}: the origin file another harvest works on.
inline constexpr Msg kWaitingForOriginFile = Msg("Waiting for another harvest of {file}");

// Second line: the reading of each message base, then the exclusion step.
inline constexpr Msg kOpeningMsgBase = Msg("Opening message base");
inline constexpr Msg kReadingMsgBase = Msg("Reading from message base");
inline constexpr Msg kSearchingOrigins = Msg("Searching origins");
inline constexpr Msg kClosingMsgBase = Msg("Closing message base");
inline constexpr Msg kMsgBaseClosed = Msg("Message base closed");
inline constexpr Msg kNoExclusionFile = Msg("No exclusion file there");
inline constexpr Msg kExclusionCreating = Msg("Creating");
inline constexpr Msg kExclusionReading = Msg("Reading");
inline constexpr Msg kExclusionReadingAgain = Msg("Reading again");
// {count}: the contained-text rules kept so far.
inline constexpr Msg kExclusionReadingAgainAt = Msg("Reading again {count}");
inline constexpr Msg kExclusionSearching = Msg("Searching");
inline constexpr Msg kExclusionRemoving = Msg("Removing");

// Third line: the origin-file reader.
inline constexpr Msg kCreatingList = Msg("Creating list");
inline constexpr Msg kOpeningFile = Msg("Opening file");
inline constexpr Msg kReadingBlock = Msg("Reading ...");
inline constexpr Msg kProcessingBlock = Msg("Processing");
inline constexpr Msg kBlockDone = Msg("Done");
inline constexpr Msg kRemovingLists = Msg("Removing lists");
inline constexpr Msg kPostingEvent = Msg("Posting event");
inline constexpr Msg kAllDone = Msg("Done!");
inline constexpr Msg kPosts = Msg("Posts {count}");
// {file}: a file another program holds locked for writing.
inline constexpr Msg kWaitingForRelease = Msg("Waiting for the release of {file}");

}  // namespace quarnel::progress_text
