#pragma once
// The files the command-line plug-in keeps in the user's ~/.quillane, by name: the plug-in writes
// and binds them, tessa-profile doctor looks at them.
namespace tessa::quillane_files {

inline constexpr char kDirectory[] = ".quillane";
inline constexpr char kRacoonConf[] = "racoon.conf";
inline constexpr char kClientSocket[] = "cliClient.sock";
// The profiles' directory, and its path below the home.
inline constexpr char kProfileDirectory[] = "vendorprofiles";
inline constexpr char kProfilesBelowHome[] = ".quillane/vendorprofiles";

}  // namespace tessa::quillane_files
