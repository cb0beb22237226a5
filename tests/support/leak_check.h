// SPDX-License-Identifier: MIT
// Every test must give back every component object it made: the living-object
// count after a test equals the count before it.
#ifndef CONCORD_TESTS_SUPPORT_LEAK_CHECK_H_
#define CONCORD_TESTS_SUPPORT_LEAK_CHECK_H_

namespace concord_test {

// Objects that legitimately outlive the test that made them (the parsed
// paths a newly built condition table keeps until unload) are accepted by
// calling this once they exist.
void AcceptPersistentObjects();

}  // namespace concord_test

#endif  // CONCORD_TESTS_SUPPORT_LEAK_CHECK_H_
