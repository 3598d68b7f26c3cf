#pragma once

/** The editor window's size range in pixels at scale 1; its height follows the width at the fixed
    aspect ratio of the drawer's state (1072 x 272 closed, 1072 x 452 open). */
namespace tamp::editorsize
{
inline constexpr int minimumWidth = 804;
inline constexpr int maximumWidth = 2144;
/** The tallest the window gets: the widest window with the drawer open. */
inline constexpr int maximumHeight = maximumWidth * 452 / 1072;
} // namespace tamp::editorsize
