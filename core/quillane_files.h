#pragma once
// The files the command-line plug-in keeps in the user's ~/.quillane, by name: the plug-in writes
// and binds them, tessa-profile doctor looks at them.
namespace tessa::quillane_files {

inline constexpr char kDirectory[] = ".quillane";
inline constexpr char kRacoonConf[] = "racoon.conf";
inline constexpr char kClientSocket[] = "cliClient.sock";

}  // namespace tessa::quillane_files
