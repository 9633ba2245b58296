// The page module's rules, built natively: for each file of one drop read
// from standard input, what the module answers (tests/browser/rules.test.mjs
// asks the page the same, and compares).
//
// A line in: the name's UTF-16 units and the file's first bytes, each as
// hexadecimal numbers separated by commas, the two parts by a tab. A line
// out for each, the same way: the refusal, the .hex's name, the content, the
// advice's result, its new name and its line, then the verdict of the drop's
// plan and the first name with its target (-1 for a name not planned).
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "module.hpp"

namespace {

template <typename T>
std::vector<T> numbers(const std::string& text) {
  std::vector<T> out;
  std::stringstream in(text);
  for (std::string item; std::getline(in, item, ',');)
    if (!item.empty()) out.push_back(static_cast<T>(std::stoul(item, nullptr, 16)));
  return out;
}

template <typename T>
std::string listed(const T* items, std::size_t n) {
  std::string out;
  char number[16];
  for (std::size_t i = 0; i < n; ++i) {
    std::snprintf(number, sizeof number, "%s%x", i > 0 ? "," : "", static_cast<unsigned>(items[i]));
    out += number;
  }
  return out;
}

struct answer {
  std::uint32_t refusal = 0, content = 0, said = 0;
  std::string target, rename, line;
  long verdict = -1, first = -1;
};

}  // namespace

int main() {
  std::vector<std::vector<wchar_t>> names;
  std::vector<std::vector<unsigned char>> heads;
  for (std::string text; std::getline(std::cin, text);) {
    const auto tab = text.find('\t');
    names.push_back(numbers<wchar_t>(text.substr(0, tab)));
    heads.push_back(numbers<unsigned char>(tab == std::string::npos ? "" : text.substr(tab + 1)));
  }
  std::vector<answer> answers(names.size());
  std::vector<std::vector<wchar_t>> targets;
  std::vector<std::size_t> planned;
  for (std::size_t i = 0; i < names.size(); ++i) {
    answer& a = answers[i];
    const std::vector<wchar_t>& name = names[i];
    std::copy(name.begin(), name.end(), exported_names());
    a.refusal = exported_judge_name(name.size());
    const std::uint32_t* results = exported_results();
    a.target = listed(exported_answer(), results[0]);
    if (a.refusal == octovuelco::page::refusal::none) {
      targets.emplace_back(exported_answer(), exported_answer() + results[0]);
      planned.push_back(i);
    }
    const std::size_t n = std::min(heads[i].size(), exported_head_room());
    std::copy(heads[i].begin(), heads[i].begin() + static_cast<long>(n), exported_head());
    a.content = exported_recognise(n);
    std::copy(name.begin(), name.end(), exported_names());
    a.said = exported_advise(a.content, name.size());
    a.rename = listed(exported_answer(), results[0]);
    a.line = listed(exported_line(), results[1]);
  }
  wchar_t* into = exported_names();
  for (std::size_t j = 0; j < targets.size(); ++j) {
    into = std::copy(targets[j].begin(), targets[j].end(), into);
    exported_sizes()[j] = static_cast<std::uint32_t>(targets[j].size());
  }
  if (!exported_plan(targets.size())) return 1;
  for (std::size_t j = 0; j < targets.size(); ++j) {
    answers[planned[j]].verdict = exported_verdicts()[j];
    answers[planned[j]].first = static_cast<long>(planned[exported_sizes()[j]]);
  }
  for (const answer& a : answers)
    std::cout << a.refusal << '\t' << a.target << '\t' << a.content << '\t' << a.said << '\t'
              << a.rename << '\t' << a.line << '\t' << a.verdict << '\t' << a.first << '\n';
  return 0;
}
