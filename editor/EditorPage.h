#pragma once

// The page index used by the tabs and page switching.
enum EditorPage : int
{
    pageEq = 0,
    pageSaturation = 1,
    pageDelay = 2,
    pageTape = 3,
    pageCompressor = 4,
    pageModulation = 5,
    numPages = 6
};
