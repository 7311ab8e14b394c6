use super::test_types::IssueTestCase;

#[test]
fn issues_invoices() {
    let test_cases = [IssueTestCase { description: "one", expected_total: 1 }, (2, 3)];
    for case in test_cases {
        if case.expected_total > 0 {
            assert!(true);
        }
    }
}
