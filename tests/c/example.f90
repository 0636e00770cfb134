! Calling TALVEN from Fortran through the module talven (talven.f90): one
! run at the defaults, then a scan of three baryon densities on two threads.
!
!   talven_fortran_example [CSV_ROW]
!
! With CSV_ROW, a row of `bbn --format csv` for the default point, the run
! must give its numbers bit for bit; the program ends with a non-zero status
! otherwise.
program talven_example
  use, intrinsic :: iso_c_binding
  use talven
  implicit none
  type(talven_params) :: par, points(3)
  type(talven_results) :: res, scan(3)
  character(kind=c_char) :: msg(256)
  integer(c_int) :: status
  integer :: i, run_no
  real(c_double) :: expected(10)
  character(len=1024) :: row

  status = talven_default_params(par)
  status = talven_run(par, res, msg, size(msg, kind=c_size_t))
  if (status /= TALVEN_OK) then
    print '(a)', 'talven_run: ' // talven_text(msg)
    error stop 1
  end if
  print '(a, es24.16, a, es24.16, a, es24.16)', ' Yp =', res%yp, '  D/H =', res%d_h, '  Yp (mass) =', res%yp_mass

  if (command_argument_count() >= 1) then
    call get_command_argument(1, row)
    ! run, eta10, omega_b_h2, omega_b_h2_run, N_nu, tau_n_s, Yp, yp_mass, D_H, He3_H, Li7_H, then text
    read (row, *) run_no, expected
    if (res%eta10 /= expected(1) .or. res%omega_b_h2 /= expected(2) .or. res%omega_b_h2_run /= expected(3) .or. &
        res%n_nu /= expected(4) .or. res%tau_n /= expected(5) .or. res%yp /= expected(6) .or. &
        res%yp_mass /= expected(7) .or. res%d_h /= expected(8) .or. res%he3_h /= expected(9) .or. &
        res%li7_h /= expected(10)) then
      print '(a)', 'the run differs from bbn''s row: ' // trim(row)
      error stop 1
    end if
  end if

  ! Three eta10, one with the rate of d + p -> 3He + gamma raised by 10 %.
  do i = 1, 3
    points(i) = par
    points(i)%baryon_quote = TALVEN_ETA10
    points(i)%baryon = 2.0_c_double * i
  end do
  status = talven_set_rate_factor(points(3), 'dpg' // c_null_char, 1.1_c_double, msg, size(msg, kind=c_size_t))
  if (status /= TALVEN_OK) error stop 1
  status = talven_scan(points, 3_c_size_t, scan, 2_c_int, msg, size(msg, kind=c_size_t))
  if (status /= TALVEN_OK) then
    print '(a)', 'talven_scan: ' // talven_text(msg)
    error stop 1
  end if
  do i = 1, 3
    if (scan(i)%status /= TALVEN_OK .or. scan(i)%eta10 /= points(i)%baryon) error stop 1
    print '(a, f5.2, a, es24.16)', ' eta10 =', scan(i)%eta10, '  Yp =', scan(i)%yp
  end do

  ! Bad input comes back as a status and bbn's message.
  par%n_nu = 11.0_c_double
  status = talven_run(par, res, msg, size(msg, kind=c_size_t))
  if (status /= TALVEN_BAD_INPUT .or. talven_text(msg) /= 'n_nu expects a number from 0 to 10, got 11') then
    print '(a)', 'unexpected: ' // talven_text(msg)
    error stop 1
  end if
end program talven_example
