// SPDX-License-Identifier: MIT
// HierarchicalKeywords, the keyword tree: read from the four XMP forms that
// hold one (the first in the order of trust, lr:hierarchicalSubject,
// digiKam:TagsList, MicrosoftPhoto:LastKeywordXMP, mwg-kw:Keywords, that
// holds a tree), written to lr and mwg-kw always and to the other two where
// the file has them, and kept in step with the flat keywords (Keywords,
// which the policy spreads to dc:subject and IPTC 2:25): each path's leaf is
// among them. A flat keyword that is no leaf stays as it is; one that is the
// leaf of several paths is reported, as a reader of the flat keywords alone
// cannot tell them apart. A form that holds what is no path is reported and
// left as it is, and so is the whole tree: no change guesses at it.
#ifndef CONCORD_HOST_TOOL_KEYWORD_TREE_IO_H_
#define CONCORD_HOST_TOOL_KEYWORD_TREE_IO_H_

#include <string>

#include "host/store/exiv_store.h"
#include "host/tool/change_request.h"
#include "host/tool/form_snapshot.h"
#include "host/tool/policy_session.h"
#include "host/tool/property_io.h"

namespace concord::tool {

// The paths as read shows them, in concord's notation (keyword_tree.h).
PropertyValue ReadKeywordTree(store::ExivStore& store);

// Each tree form the file holds, and the flat keywords beside them when it
// holds a tree; the forms it lacks that every tree is written to; the
// faults and shared leaves. The policy is in its read-only mode.
bool SnapshotKeywordTree(PolicySession& policy, store::ExivStore& store, PropertyForms* forms,
                         std::string* why);

// Two tree forms agree when they hold the same paths (a form that joins
// levels with "/" as it spells them: "Music|AC/DC" and "Music/AC/DC" say
// what that form can say); a tree and the flat keywords agree when every
// leaf is among them.
bool KeywordTreeFormsAgree(Form a, const PropertyValue& va, Form b, const PropertyValue& vb);

// The trusted form's paths written to every form, and their leaves added to
// the flat keywords; a faulty tree is left alone. When another program
// changed IPTC (the digest differs), a leaf it took out of the keywords
// takes out the one path that ends in it (one that several paths end in is
// put back: which path was meant cannot be told).
bool BringKeywordTreeIntoStep(PolicySession& policy, store::ExivStore& store, std::string* reason);

// The user's paths, added or removed ones (a removed path's sub-tree too
// with edit.with_subtree), with their leaves (and with edit.with_ancestors
// their ancestors) added to the flat keywords, and the leaves no path has
// any more taken out of them.
bool ApplyKeywordTreeEdit(PolicySession& policy, store::ExivStore& store, const Edit& edit,
                          std::string* reason);
// Every form, and the leaves from the flat keywords.
bool RemoveKeywordTree(PolicySession& policy, store::ExivStore& store, std::string* reason);

// A path given: its normal form ("Places|France|Paris"), or why it is
// refused (an empty level, a level holding "|", a level no keyword can be).
std::string CheckKeywordPath(std::u16string* value);

// The paths as JSON: an array of arrays of levels.
std::string KeywordTreeJson(const PropertyValue& value);

// Which form read takes the tree from, for -v.
std::string ExplainKeywordTreeSource(const PropertyForms& forms);

}  // namespace concord::tool

#endif  // CONCORD_HOST_TOOL_KEYWORD_TREE_IO_H_
