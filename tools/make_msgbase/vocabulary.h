/*
 * Word tables held as fixed arrays of C strings, each sized by its own initializer, so a caller
 * can take a table's length with std::size and pick an entry by index. Being inline constexpr,
 * each table has a single definition however many files include this header, and nothing is built
 * at run time. Cities and message words keep their accented entries in separate Cp437 tables
 * beside plain ASCII ones, while the name tables mix accented entries in among the rest, so how
 * often Cp437 bytes appear depends on which table a caller picks from.
 */
#pragma once

// The words the generator builds names, subjects and message texts from. Bytes are code
// page 437: 0x81 ü, 0x84 ä, 0x86 å, 0x8E Ä, 0x8F Å, 0x94 ö, 0x99 Ö, 0x9A Ü, 0xE1 ß, 0x82 é.
// A hex escape is closed by a string break where a hex digit follows ("\x81" "beck").
namespace quarnel::make_msgbase::words {

// Ninety-six capitalized ASCII adjectives, twelve rows of eight; none carries a Cp437 byte.
inline constexpr const char* kAdjectives[] = {
    "Dark",     "Silent",   "Golden",   "Lost",    "Hidden",  "Electric", "Blue",    "Red",
    "Black",    "White",    "Green",    "Grey",    "Iron",    "Crystal",  "Digital", "Analog",
    "Midnight", "Northern", "Southern", "Western", "Eastern", "Old",      "New",     "Little",
    "Big",      "Crazy",    "Lazy",     "Happy",   "Lonely",  "Frozen",   "Burning", "Flying",
    "Sleeping", "Wild",     "Quiet",    "Rusty",   "Shiny",   "Secret",   "Ancient", "Modern",
    "Cosmic",   "Atomic",   "Magnetic", "Binary",  "Virtual", "Lucky",    "Rainy",   "Windy",
    "Sunny",    "Misty",    "Stormy",   "Velvet",  "Copper",  "Silver",   "Neon",    "Purple",
    "Amber",    "Hollow",   "Twisted",  "Broken",  "Endless", "Distant",  "Early",   "Late",
    "Mystic",   "Phantom",  "Rebel",    "Royal",   "Roaming", "Crooked",  "Merry",   "Noisy",
    "Grumpy",   "Jolly",    "Humble",   "Proud",   "Brave",   "Clever",   "Curious", "Dusty",
    "Foggy",    "Smoky",    "Stone",    "Wooden",  "Glass",   "Paper",    "Steel",   "Warm",
    "Cool",     "Deep",     "High",     "Far",     "Near",    "Sturdy",   "Fuzzy",   "Tiny"};

// 161 capitalized ASCII nouns, twenty rows of eight plus one. Several also appear lowercase in
// kWords (Modem and modem, Node and node, Echo and echo, Mail and mail, Board and board), and Node
// again in kKinds, so texts built from both can hold the same word in two cases that become equal
// where A-Z is taken as a-z.
inline constexpr const char* kNouns[] = {
    "Tower",   "Castle",  "Dungeon", "Cellar",  "Attic",   "Garage",  "Basement", "Harbour",
    "Bridge",  "Gate",    "Door",    "Window",  "Garden",  "Forest",  "Mountain", "Valley",
    "River",   "Lake",    "Island",  "Desert",  "Swamp",   "Station", "Terminal", "Modem",
    "Node",    "Hub",     "Link",    "Wire",    "Cable",   "Socket",  "Switch",   "Relay",
    "Board",   "Forum",   "Library", "Archive", "Vault",   "Bunker",  "Fortress", "Citadel",
    "Temple",  "Tavern",  "Pub",     "Inn",     "Cafe",    "Kitchen", "Workshop", "Factory",
    "Mill",    "Farm",    "Ranch",   "Barn",    "Stable",  "Nest",    "Cave",     "Grotto",
    "Den",     "Lair",    "Hideout", "Shelter", "Port",    "Dock",    "Pier",     "Beach",
    "Coast",   "Cliff",   "Dragon",  "Wizard",  "Knight",  "Pirate",  "Viking",   "Robot",
    "Android", "Ghost",   "Spirit",  "Raven",   "Falcon",  "Eagle",   "Owl",      "Wolf",
    "Fox",     "Bear",    "Badger",  "Otter",   "Beaver",  "Mole",    "Rabbit",   "Turtle",
    "Cat",     "Dog",     "Horse",   "Unicorn", "Phoenix", "Griffin", "Serpent",  "Spider",
    "Beetle",  "Moth",    "Hornet",  "Star",    "Moon",    "Sun",     "Comet",    "Planet",
    "Galaxy",  "Nebula",  "Orbit",   "Rocket",  "Shuttle", "Probe",   "Byte",     "Bit",
    "Pixel",   "Vector",  "Matrix",  "Kernel",  "Shell",   "Stack",   "Buffer",   "Cache",
    "Packet",  "Frame",   "Signal",  "Carrier", "Baud",    "Echo",    "Mail",     "Post",
    "Letter",  "Message", "Note",    "Diary",   "Journal", "Dream",   "Vision",   "Shadow",
    "Light",   "Flame",   "Spark",   "Storm",   "Thunder", "Rain",    "Snow",     "Ice",
    "Frost",   "Fog",     "Jungle",  "Oasis",   "Meadow",  "Orchard", "Canyon",   "Crater",
    "Volcano", "Glacier", "Fjord",   "Lantern", "Compass", "Anchor",  "Kettle",   "Teapot",
    "Toaster"};

// "BBS" stands three times among the 22 entries, so a uniform pick by index lands on it with
// chance 3/22, and on each of the other 19 with 1/22.
inline constexpr const char* kKinds[] = {
    "BBS",    "BBS",  "BBS",   "Mailbox", "Box",        "Online",         "Systems",
    "Net",    "Node", "Point", "Line",    "Connection", "Communications", "Club",
    "Corner", "Zone", "Base",  "Center",  "Place",      "Hideaway",       "Retreat",
    "Outpost"};

// ASCII spellings only, several in their local form (Wien, Praha, Roma, Lisboa); the cities with
// accented letters live in kCitiesCp437 instead.
inline constexpr const char* kCities[] = {
    "Hamburg",   "Berlin",   "Bremen",     "Hannover",  "Kiel",      "Rostock",   "Dresden",
    "Leipzig",   "Erfurt",   "Kassel",     "Frankfurt", "Mainz",     "Bonn",      "Aachen",
    "Essen",     "Dortmund", "Bochum",     "Duisburg",  "Wuppertal", "Bielefeld", "Stuttgart",
    "Ulm",       "Augsburg", "Regensburg", "Passau",    "Freiburg",  "Karlsruhe", "Mannheim",
    "Trier",     "Wien",     "Graz",       "Linz",      "Salzburg",  "Innsbruck", "Basel",
    "Bern",      "Luzern",   "Lausanne",   "Amsterdam", "Rotterdam", "Utrecht",   "Eindhoven",
    "Antwerpen", "Gent",     "Luxembourg", "Paris",     "Lyon",      "Lille",     "Nantes",
    "Oslo",      "Bergen",   "Stockholm",  "Uppsala",   "Helsinki",  "Tampere",   "Copenhagen",
    "Odense",    "London",   "Leeds",      "York",      "Bristol",   "Glasgow",   "Dublin",
    "Cork",      "Madrid",   "Sevilla",    "Lisboa",    "Porto",     "Roma",      "Milano",
    "Torino",    "Praha",    "Brno",       "Warszawa",  "Krakow",    "Budapest",  "Riga",
    "Tallinn",   "Vilnius",  "Seattle",    "Portland",  "Denver",    "Austin",    "Dallas",
    "Houston",   "Chicago",  "Detroit",    "Boston",    "Toronto",   "Ottawa",    "Montreal",
    "Vancouver", "Sydney",   "Perth",      "Adelaide",  "Auckland",  "Wellington"};

// Cities with a code page 437 letter.
inline constexpr const char* kCitiesCp437[] = {"K\x94ln",
                                               "M\x81nchen",
                                               "D\x81sseldorf",
                                               "N\x81rnberg",
                                               "L\x81"
                                               "beck",
                                               "G\x94ttingen",
                                               "Z\x81rich",
                                               "G\x94teborg",
                                               "Malm\x94",
                                               "\x8Frhus",
                                               "M\x81nster",
                                               "Osnabr\x81"
                                               "ck",
                                               "W\x81rzburg",
                                               "Saarbr\x81"
                                               "cken",
                                               "Gen\x82ve"};

// Not parallel to kCities: the two differ in length and order, and the countries of some cities,
// such as Tallinn and Vilnius, are absent, so an index into one says nothing about the other. UK,
// USA and NZ are kept as abbreviations.
inline constexpr const char* kCountries[] = {
    "Germany", "Austria", "Switzerland", "Netherlands", "Belgium", "France",    "Norway", "Sweden",
    "Finland", "Denmark", "UK",          "Ireland",     "Spain",   "Portugal",  "Italy",  "Czechia",
    "Poland",  "Hungary", "Latvia",      "USA",         "Canada",  "Australia", "NZ"};

// Seventy-six entries; the last two carry 0x81 and 0x94 inside this table, so a name drawn here
// can hold Cp437 bytes without a separate table. No break is needed after either escape, since the
// letters that follow, r and r, are not hex digits.
inline constexpr const char* kFirstNames[] = {
    "Frank",  "Klaus",  "Peter",     "Hans",     "Uwe",      "Jens",    "Dirk",    "Bernd",
    "Rolf",   "Ralf",   "Udo",       "Jochen",   "Holger",   "Thomas",  "Michael", "Andreas",
    "Stefan", "Martin", "Markus",    "Matthias", "Wolfgang", "Torsten", "Sven",    "Lars",
    "Nils",   "Ole",    "Erik",      "Anders",   "Mikko",    "Pekka",   "Jan",     "Piet",
    "Kees",   "Joost",  "Luc",       "Marc",     "Pierre",   "Jacques", "Paolo",   "Marco",
    "Luca",   "Pavel",  "Tomas",     "Jiri",     "Marek",    "Tom",     "Bob",     "Joe",
    "Jim",    "Dave",   "Mike",      "Steve",    "Chris",    "Paul",    "Mark",    "Gary",
    "Ken",    "Ron",    "Sue",       "Ann",      "Kate",     "Jane",    "Mary",    "Linda",
    "Sabine", "Petra",  "Monika",    "Heike",    "Anja",     "Silke",   "Birgit",  "Ute",
    "Maria",  "Eva",    "J\x81rgen", "Bj\x94rn"};

// Forty-four single-token names: deVries is written without a space. Three carry Cp437 bytes, and
// Gro\xE1 ends on its escape, so nothing can be absorbed into it.
inline constexpr const char* kLastNames[] = {
    "Meyer",   "Schulz",  "Becker",     "Hoffmann",  "Koch",    "Richter",  "Klein",  "Wolf",
    "Neumann", "Schwarz", "Zimmermann", "Braun",     "Hofmann", "Hartmann", "Lange",  "Schmitt",
    "Werner",  "Krause",  "Lehmann",    "K\x94hler", "Jansen",  "Hansen",   "Larsen", "Nielsen",
    "Berg",    "Lund",    "Virtanen",   "Korhonen",  "deVries", "Smit",     "Dubois", "Rossi",
    "Novak",   "Smith",   "Jones",      "Miller",    "Davis",   "Wilson",   "Taylor", "Clark",
    "Walker",  "Young",   "M\x81ller",  "Gro\xE1"};

// Every entry is lowercase ASCII, a mix of English and German everyday words and mail-network
// terms such as tosser, nodelist and netmail; the accented words are kept apart in kWordsCp437.
inline constexpr const char* kWords[] = {
    "the",      "a",        "and",      "of",        "to",       "in",        "is",
    "it",       "that",     "for",      "on",        "with",     "as",        "was",
    "at",       "by",       "this",     "be",        "are",      "from",      "or",
    "have",     "not",      "but",      "they",      "you",      "he",        "she",
    "we",       "one",      "all",      "there",     "what",     "so",        "up",
    "out",      "if",       "about",    "who",       "get",      "which",     "go",
    "me",       "when",     "make",     "can",       "like",     "time",      "no",
    "just",     "know",     "take",     "people",    "into",     "year",      "your",
    "good",     "some",     "could",    "see",       "other",    "than",      "then",
    "now",      "look",     "only",     "come",      "over",     "think",     "also",
    "back",     "after",    "use",      "two",       "how",      "our",       "work",
    "first",    "well",     "way",      "even",      "new",      "want",      "because",
    "any",      "these",    "give",     "day",       "message",  "echo",      "mail",
    "point",    "node",     "net",      "sysop",     "modem",    "baud",      "packet",
    "tosser",   "mailer",   "area",     "moderator", "rules",    "reply",     "quote",
    "thread",   "offtopic", "nodelist", "netmail",   "crash",    "hold",      "poll",
    "event",    "zone",     "region",   "update",    "software", "version",   "release",
    "bug",      "fix",      "patch",    "config",    "setup",    "disk",      "drive",
    "board",    "card",     "memory",   "screen",    "keyboard", "printer",   "upgrade",
    "download", "upload",   "file",     "archive",   "list",     "welcome",   "thanks",
    "hello",    "hallo",    "danke",    "bitte",     "leute",    "hier",      "ist",
    "das",      "nicht",    "noch",     "auch",      "schon",    "mal",       "wieder",
    "heute",    "morgen",   "gestern",  "woche",     "jahr",     "mailbox",   "nachricht",
    "antwort",  "frage",    "problem",  "rechner",   "platte",   "speicher",  "programm",
    "datei",    "liste",    "eintrag",  "fehler",    "gut",      "schlecht",  "alles",
    "klar",     "genau",    "stimmt",   "richtig",   "falsch",   "vielleicht"};

// Twelve entries, and unlike kWords some start with a capital (the German nouns Gr\x81\xE1e,
// K\x84se, \x8Erger, M\x81ll, Stra\xE1e, S\x81\xE1es). The break after \xE1 in Gr\x81\xE1 "e"
// stops the e, a hex digit, from joining the escape as \xE1e; f\x81r needs no break because r is
// not a hex digit.
inline constexpr const char* kWordsCp437[] = {"f\x81r",
                                              "\x81"
                                              "ber",
                                              "Gr\x81\xE1"
                                              "e",
                                              "sch\x94n",
                                              "m\x94glich",
                                              "n\x84"
                                              "chste",
                                              "K\x84se",
                                              "\x8Erger",
                                              "M\x81ll",
                                              "Stra\xE1"
                                              "e",
                                              "S\x81\xE1"
                                              "es",
                                              "caf\x82"};

// Eight ASCII program names with versions; they carry slashes, dots, a plus sign and spaces, as in
// "Tosser/2 1.12" and "Msgwriter 3.21+".
inline constexpr const char* kPrograms[] = {"Quill 1.4",     "NodeEdit 2.0/LNX", "Msgwriter 3.21+",
                                            "PointPen 0.9",  "Tosser/2 1.12",    "FeatherEd 4.00",
                                            "Inkwell 2.3.1", "Scribe/386 1.07"};

// Calendar order from index 0, so a 1-based month m reads kMonths[m - 1]: month 3 gives index 2,
// "Mar". Every entry is three letters, so a date field built from one has a fixed width.
inline constexpr const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                          "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

}  // namespace quarnel::make_msgbase::words
