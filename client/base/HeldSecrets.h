// The secrets the program holds (the agent's ticket of every base info, the
// FTP user name and password), kept for the run, and the pass that hides
// them in every text that leaves the program: log records, the console log,
// stdio and the debugger output. Any thread. Every LOG record passes it
// (base/Logging.h), and MaskSecrets applies it after its name rules.
#pragma once

#include <string>

// Encoders (percent-encoding with any safe set, JSON and script escaping,
// HTML-safe \u escapes, and their repetitions) leave letters and digits as
// they are. So the pass looks, in one walk over the text, for every run of 8
// ASCII letters and digits taken from a held secret's runs of letters and
// digits, all secrets at once (a set of such runs, each packed in one 64-bit
// word: one look-up per letter or digit of a long enough run of the text).
// Each run of letters and digits of the text that holds a match becomes
// "***" as a whole, so that no neighbour of the match (the end of a shorter
// run of the secret, the hex digits of an escape) stays beside it. Letter
// case counts: encoders keep it. A secret without a run of 8 letters and
// digits is not searched (a short user name would blank every word that
// holds it); the name rules of MaskSecrets still apply.
class CHeldSecrets {
 public:
  // Holds `secret` for the rest of the run. Masks made after the call
  // returns, on any thread that the call happened before, hide it. Costs
  // what the new secret costs, whatever is held already; masks on other
  // threads go on meanwhile.
  static void Hold(const std::string& secret);

  // `text` with every match of a held secret masked; `text` itself when
  // nothing is held or nothing matches. Time linear in the text.
  static std::string Mask(std::string text);

  // Test seam: forgets every held secret. Only while no other thread holds
  // or masks (a fuzz target holds a new secret for each input).
  static void ForgetAllForTesting();
};

// CHeldSecrets::Mask.
std::string MaskHeldSecrets(std::string text);
