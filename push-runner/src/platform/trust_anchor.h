// Where the trust-anchor certificate lies. The path is a build setting, linked in as its
// own object (trust_anchor.cpp), so the launcher cannot be pointed elsewhere at run time.
#pragma once

const char* code_signing_anchor_path();
